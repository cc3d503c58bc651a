#pragma once

#include <array>
#include <cstdint>

// The reset of one TCP connection (SOCK_DESTROY, which needs CAP_NET_ADMIN) and the look-up
// that says whose it is, through socket diagnostics without libnl or Qt, so that
// corvinet-helper can check a request before it carries it out. Each call returns 0 or
// an errno value.
namespace SocketReset {

// A connection by its two ends. Addresses in network byte order (IPv4 in the first four
// bytes), ports in host order.
struct Ends {
    bool ipv6 = false;
    std::array<uint8_t, 16> localAddress{};
    uint16_t localPort = 0;
    std::array<uint8_t, 16> remoteAddress{};
    uint16_t remotePort = 0;
};

// What the kernel says of the socket of those ends.
struct Socket {
    uint8_t state = 0;  // the kernel's TCP_* state
    uint32_t uid = 0;   // its owner
    uint32_t interfaceIndex = 0;
    uint64_t cookie = 0;
};

// The TCP socket with exactly these ends, read from the kernel's whole table: ENOENT
// when there is none.
int Find(const Ends& ends, Socket& found);

// Whether a socket in the kernel's `state` is a connection that a reset may end: one that
// is being made, is up or is being closed, never a listener or a closed one.
bool IsConnection(uint8_t state);

// Resets the socket with these ends, the interface index and the cookie that Find or a
// table read gave (so a later socket of the same ends is never hit: ESTALE).
int Destroy(const Ends& ends, uint32_t interfaceIndex, uint64_t cookie);

}  // namespace SocketReset
