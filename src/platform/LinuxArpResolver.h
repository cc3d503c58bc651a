#pragma once

#include "ArpResolver.h"

// ARP on Linux. With raw packets allowed (root or CAP_NET_RAW) it broadcasts an ARP
// request on the interface that owns the source address and waits for the answer.
// Without, it lets the kernel resolve the neighbour (a datagram to the discard port
// makes the kernel ask) and reads the neighbour table until the entry is complete.
class LinuxArpResolver : public ArpResolver {
  public:
    enum class Method {
        Any,     // ARP packets when allowed, else the kernel
        Packet,  // only ARP packets
        Kernel,  // only the kernel's resolution (what an unprivileged process gets)
    };

    explicit LinuxArpResolver(Method method = Method::Any, int waitMs = 1000) : method_(method), waitMs_(waitMs) {}

    uint32_t SendArp(uint32_t destination, uint32_t source, uint8_t mac[6]) override;

  private:
    Method method_;
    int waitMs_;
};
