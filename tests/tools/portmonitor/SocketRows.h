/*
 * Builds SocketTable::Row values for tests from address text. RowAddress parses the text with
 * inet_pton into a zeroed 16-byte array. For IPv4 only the first four bytes are written, and empty
 * text skips the parsing. TcpRow picks IPv6 when either address holds a ':'. UdpRow sets the UDP
 * protocol and fills in the local end only.
 */
#pragma once

#include <arpa/inet.h>

#include <cstring>

#include "SocketTable.h"

// Socket table rows written as the page shows them: addresses in text ("" the
// unspecified one; a ':' makes the row IPv6), ports in host order.
inline std::array<uint8_t, 16> RowAddress(const char* text, SocketTable::Family family) {
    std::array<uint8_t, 16> bytes{};
    if (*text != '\0') {
        inet_pton(family == SocketTable::Family::Ipv6 ? AF_INET6 : AF_INET, text, bytes.data());
    }
    return bytes;
}

inline SocketTable::Row TcpRow(const char* local, uint16_t localPort, const char* remote, uint16_t remotePort,
                               uint32_t state, uint64_t cookie = 0) {
    SocketTable::Row row;
    const bool ipv6 = std::strchr(local, ':') || std::strchr(remote, ':');
    row.family = ipv6 ? SocketTable::Family::Ipv6 : SocketTable::Family::Ipv4;
    row.localAddress = RowAddress(local, row.family);
    row.localPort = localPort;
    row.remoteAddress = RowAddress(remote, row.family);
    row.remotePort = remotePort;
    row.state = state;
    row.cookie = cookie;
    return row;
}

inline SocketTable::Row UdpRow(const char* local, uint16_t localPort, bool ipv6 = false) {
    SocketTable::Row row;
    row.protocol = SocketTable::Protocol::Udp;
    // The flag forces IPv6 even for text without a ':', as in UdpRow("", 53, true).
    row.family = ipv6 || std::strchr(local, ':') ? SocketTable::Family::Ipv6 : SocketTable::Family::Ipv4;
    row.localAddress = RowAddress(local, row.family);
    row.localPort = localPort;
    return row;
}
