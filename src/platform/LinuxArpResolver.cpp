/*
 * Finds the Ethernet hardware address of an IPv4 neighbour on Linux. SendArp picks the ARP-capable
 * interface that owns the source address, or the one the route to the destination would send from.
 * It answers at once for that interface's own address, and otherwise either broadcasts ARP
 * requests on a packet socket (ArpOnTheWire) or makes the kernel resolve the neighbour and reads
 * the result through a NeighbourWatch (ArpThroughTheKernel). With Method::Any, a packet socket
 * refused with EPERM or EACCES falls back to the kernel. The single NeighbourWatcher is started by
 * the first request that needs it, under a mutex, and kept for later ones.
 */
#include "LinuxArpResolver.h"

// <net/if.h> before any <linux/...> header: the two define the same names otherwise.
#include <net/if.h>
//
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "NeighbourWatcher.h"

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it when it goes out of scope, so every early return below
// releases its socket; copying is deleted so no descriptor is closed twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The interface found for a source address: its index, that address in network byte order, and its
// 6-byte hardware address.
struct Interface {
    int index = 0;
    uint32_t address = 0;
    uint8_t mac[6] = {};
};

// The discard port of `destination`: whatever arrives there is thrown away.
sockaddr_in DiscardPort(uint32_t destination) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = destination;
    return to;
}

// The address the route to `destination` would send from; no packet leaves.
uint32_t SourceFor(uint32_t destination) {
    // Connecting a UDP socket makes the kernel choose the route and local address without sending
    // anything; any failure gives 0.
    Fd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to = DiscardPort(destination);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (fd.get() < 0 || connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return local.sin_addr.s_addr;
}

// The interface that owns `source`, when it speaks ARP.
bool FindInterface(uint32_t source, Interface& found) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    std::string name;
    // First pass: the name of the first interface whose IPv4 address is `source`, skipping
    // loopback and NOARP interfaces. Second pass: that name's AF_PACKET entry, which carries the
    // index and hardware address.
    for (ifaddrs* i = list; i != nullptr && name.empty(); i = i->ifa_next) {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET &&
            (i->ifa_flags & (IFF_LOOPBACK | IFF_NOARP)) == 0 &&
            reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == source) {
            name = i->ifa_name;
        }
    }
    bool ok = false;
    for (ifaddrs* i = list; i != nullptr && !name.empty() && !ok; i = i->ifa_next) {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_PACKET && name == i->ifa_name) {
            const auto* link = reinterpret_cast<sockaddr_ll*>(i->ifa_addr);
            // Only 6-byte hardware addresses fit the Ethernet ARP packet, so other link types
            // count as not found.
            if (link->sll_halen == 6) {
                found.index = link->sll_ifindex;
                found.address = source;
                std::memcpy(found.mac, link->sll_addr, 6);
                ok = true;
            }
        }
    }
    freeifaddrs(list);
    return ok;
}

// The 28 bytes of an Ethernet/IPv4 ARP message: 8 header bytes, sender hardware (8..13), sender IP
// (14..17), target hardware (18..23), target IP (24..27).
struct ArpPacket {
    uint8_t bytes[28];
};

// How every ARP message we send or take starts: Ethernet hardware, IPv4, their sizes.
constexpr uint8_t kEthernetIpv4[6] = {0x00, 0x01, 0x08, 0x00, 6, 4};

ArpPacket Request(const Interface& from, uint32_t destination) {
    ArpPacket p{};
    std::memcpy(p.bytes, kEthernetIpv4, 6);
    // The opcode is the 16-bit big-endian field at bytes 6..7; byte 6 stays 0. The target hardware
    // address stays zero, since it is what we ask for.
    p.bytes[7] = 1;  // request
    std::memcpy(p.bytes + 8, from.mac, 6);
    std::memcpy(p.bytes + 14, &from.address, 4);
    std::memcpy(p.bytes + 24, &destination, 4);
    return p;
}

// True when `packet` is an ARP message from `destination` (a reply, or a request it
// makes itself: both carry its hardware address).
bool SenderIs(const uint8_t* packet, size_t size, uint32_t destination, uint8_t mac[6]) {
    // Takes opcode 1 or 2 only, and only when the sender IP at offset 14 is `destination`; the
    // sender hardware address at offset 8 is then the answer.
    if (size < 28 || std::memcmp(packet, kEthernetIpv4, 6) != 0 || packet[6] != 0 ||
        (packet[7] != 1 && packet[7] != 2) || std::memcmp(packet + 14, &destination, 4) != 0) {
        return false;
    }
    std::memcpy(mac, packet + 8, 6);
    return true;
}

Error ArpOnTheWire(const Interface& from, uint32_t destination, int waitMs, uint8_t mac[6]) {
    Fd fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (fd.get() < 0) {
        return Error::LastSystemError();
    }
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ARP);
    link.sll_ifindex = from.index;
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&link), sizeof link) != 0) {
        return Error::LastSystemError();
    }
    // The bound address is reused as the send target, now with the all-ones broadcast hardware
    // address.
    link.sll_halen = 6;
    std::memset(link.sll_addr, 0xFF, 6);
    const ArpPacket request = Request(from, destination);

    // A second request half-way through covers one lost packet.
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(waitMs);
    // With waitMs 1000, the second request goes out at 500 ms and the wait gives up at 1000 ms.
    const auto resend = start + std::chrono::milliseconds(waitMs / 2);
    bool resent = false;
    if (sendto(fd.get(), request.bytes, sizeof request.bytes, 0, reinterpret_cast<sockaddr*>(&link), sizeof link) < 0) {
        return Error::LastSystemError();
    }
    uint8_t buffer[256];
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return Error::Documented(ArpResolver::kErrorBadNetName);
        }
        if (!resent && now >= resend) {
            resent = true;
            sendto(fd.get(), request.bytes, sizeof request.bytes, 0, reinterpret_cast<sockaddr*>(&link), sizeof link);
        }
        const auto until = resent ? deadline : resend;
        pollfd p{fd.get(), POLLIN, 0};
        // Rounding up and the floor of 1 ms keep poll from being called with 0 and spinning while
        // less than a millisecond remains.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        // A poll time-out or EINTR just loops back to the clock checks.
        if (poll(&p, 1, int(std::max<int64_t>(left, 1))) <= 0) {
            continue;
        }
        // ARP traffic from other hosts on the link is skipped and the wait goes on.
        const ssize_t n = recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0 && SenderIs(buffer, size_t(n), destination, mac)) {
            return {};
        }
    }
}

}  // namespace

LinuxArpResolver::LinuxArpResolver(Method method, int waitMs) : method_(method), waitMs_(waitMs) {}

LinuxArpResolver::~LinuxArpResolver() = default;

Error LinuxArpResolver::SendArp(uint32_t destination, uint32_t source, uint8_t mac[6]) {
    if (destination == 0 || destination == INADDR_NONE) {
        return Error::Documented(kErrorInvalidParameter);
    }
    // The host name often maps to a loopback address (127.0.1.1 on Debian), which no
    // interface can ask from: then the route to the destination picks the adapter.
    Interface from;
    // A given source that no ARP interface owns is not an error: the source the route would pick
    // is tried next.
    if (!(source != 0 && FindInterface(source, from)) && !FindInterface(SourceFor(destination), from)) {
        return Error::Documented(kErrorInvalidParameter);
    }
    if (destination == from.address) {
        std::memcpy(mac, from.mac, 6);
        return {};
    }
    if (method_ != Method::Kernel) {
        const Error result = ArpOnTheWire(from, destination, waitMs_, mac);
        // Only a permission refusal falls back to the kernel; a time-out or any other error is
        // returned as is, and with Method::Packet a refusal is too.
        const bool refused = result == Error::System(EPERM) || result == Error::System(EACCES);
        if (!refused || method_ == Method::Packet) {
            return result;
        }
    }
    return ArpThroughTheKernel(from.index, from.address, destination, mac);
}

Error LinuxArpResolver::ArpThroughTheKernel(int ifindex, uint32_t source, uint32_t destination, uint8_t mac[6]) {
    NeighbourWatcher* watcher = nullptr;
    if (Error e = Watcher(watcher)) {
        return e;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs_);
    NeighbourWatch watch(*watcher, ifindex, destination);
    // The watch exists before the datagram below is sent.
    if (watch.Wait(Clock::now(), mac)) {  // already known: nothing to ask
        return {};
    }
    // An empty datagram to the discard port: to send it the kernel must resolve the
    // neighbour, which is all we want of it.
    Fd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = source;
    const sockaddr_in to = DiscardPort(destination);
    // Binding to the interface's address makes the datagram leave from that address; the deadline
    // counts from before the send, so the whole call stays within waitMs.
    if (fd.get() < 0 || bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        sendto(fd.get(), "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        return Error::LastSystemError();
    }
    return watch.Wait(deadline, mac) ? Error() : Error::Documented(kErrorBadNetName);
}

Error LinuxArpResolver::Watcher(NeighbourWatcher*& watcher) {
    // The lock keeps two first requests from starting two watchers; a failed Start leaves watcher_
    // empty, so the next request tries again.
    std::lock_guard lock(watcherMutex_);
    if (!watcher_) {
        auto started = std::make_unique<NeighbourWatcher>();
        if (Error e = started->Start()) {
            return e;
        }
        watcher_ = std::move(started);
    }
    watcher = watcher_.get();
    return {};
}
