#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Error.h"

// The system's TCP and UDP sockets (IPv4 and IPv6), and the reset of one TCP socket.
class SocketTable {
  public:
    enum class Protocol : uint8_t { Tcp, Udp };
    enum class Family : uint8_t { Ipv4, Ipv6 };

    // TCP connection states as the tools show them (1 "Closed" ... 12 "Delete_TCB").
    enum TcpState : uint32_t {
        kClosed = 1,
        kListen = 2,
        kSynSent = 3,
        kSynReceived = 4,
        kEstablished = 5,
        kFinWait1 = 6,
        kFinWait2 = 7,
        kCloseWait = 8,
        kClosing = 9,
        kLastAck = 10,
        kTimeWait = 11,
        kDeleteTcb = 12,
    };

    // One socket. Addresses in network byte order: an IPv4 address in the first four
    // bytes, the rest zero. Ports in host byte order.
    struct Row {
        Protocol protocol = Protocol::Tcp;
        Family family = Family::Ipv4;
        uint32_t state = 0;  // TcpState for TCP; 0 for UDP
        std::array<uint8_t, 16> localAddress{};
        uint16_t localPort = 0;
        std::array<uint8_t, 16> remoteAddress{};
        uint16_t remotePort = 0;
        // Which socket exactly, so Destroy never hits a later one with the same addresses.
        uint32_t interfaceIndex = 0;
        uint64_t cookie = 0;

        bool operator==(const Row&) const = default;
    };

    virtual ~SocketTable() = default;

    // Every socket of `protocol` and `family`, replacing `rows`, read from the kernel
    // in one pass, in the kernel's order. A system error leaves `rows` empty.
    virtual Error Read(Protocol protocol, Family family, std::vector<Row>& rows) = 0;
    // Resets the TCP socket `row` (the peer sees a reset). A system error when the
    // socket is gone (ENOENT), when the kernel cannot destroy sockets (EOPNOTSUPP) or
    // when the process lacks the right (EPERM).
    virtual Error Destroy(const Row& row) = 0;
};
