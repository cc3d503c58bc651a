#pragma once

#include <memory>
#include <mutex>

#include "ArpResolver.h"

class NeighbourWatcher;

// ARP on Linux. With raw packets allowed (root or CAP_NET_RAW) it broadcasts an ARP
// request on the interface that owns the source address and waits for the answer.
// Without, it lets the kernel resolve the neighbour (a datagram to the discard port
// makes the kernel ask) and waits for the kernel's neighbour events; one watcher of
// those events serves every request of this resolver.
class LinuxArpResolver : public ArpResolver {
  public:
    enum class Method {
        Any,     // ARP packets when allowed, else the kernel
        Packet,  // only ARP packets
        Kernel,  // only the kernel's resolution (what an unprivileged process gets)
    };

    explicit LinuxArpResolver(Method method = Method::Any, int waitMs = 1000);
    ~LinuxArpResolver() override;

    Error SendArp(uint32_t destination, uint32_t source, uint8_t mac[6]) override;

  private:
    Error ArpThroughTheKernel(int ifindex, uint32_t source, uint32_t destination, uint8_t mac[6]);
    // The watcher of the kernel's neighbour events, started by the first request that
    // needs it.
    Error Watcher(NeighbourWatcher*& watcher);

    Method method_;
    int waitMs_;
    std::mutex watcherMutex_;
    std::unique_ptr<NeighbourWatcher> watcher_;
};
