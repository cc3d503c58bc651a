#include "SocketDiag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace SocketDiag {

namespace {

// The kernel's TCP states (include/net/tcp_states.h) as the states the tools show. A
// request socket (NEW_SYN_RECV) is a connection half-way in, what `ss` calls SYN-RECV.
constexpr uint32_t kStateOfLinux[] = {
    0,                          // unused
    SocketTable::kEstablished,  // TCP_ESTABLISHED
    SocketTable::kSynSent,      // TCP_SYN_SENT
    SocketTable::kSynReceived,  // TCP_SYN_RECV
    SocketTable::kFinWait1,     // TCP_FIN_WAIT1
    SocketTable::kFinWait2,     // TCP_FIN_WAIT2
    SocketTable::kTimeWait,     // TCP_TIME_WAIT
    SocketTable::kClosed,       // TCP_CLOSE
    SocketTable::kCloseWait,    // TCP_CLOSE_WAIT
    SocketTable::kLastAck,      // TCP_LAST_ACK
    SocketTable::kListen,       // TCP_LISTEN
    SocketTable::kClosing,      // TCP_CLOSING
    SocketTable::kSynReceived,  // TCP_NEW_SYN_RECV
};

SocketTable::Row RowOf(const inet_diag_msg& m, SocketTable::Protocol protocol) {
    SocketTable::Row row;
    row.protocol = protocol;
    row.family = m.idiag_family == AF_INET6 ? SocketTable::Family::Ipv6 : SocketTable::Family::Ipv4;
    if (protocol == SocketTable::Protocol::Tcp) {
        row.state = m.idiag_state < std::size(kStateOfLinux) ? kStateOfLinux[m.idiag_state] : 0;
    }
    const size_t addressSize = row.family == SocketTable::Family::Ipv6 ? 16 : 4;
    std::memcpy(row.localAddress.data(), m.id.idiag_src, addressSize);
    std::memcpy(row.remoteAddress.data(), m.id.idiag_dst, addressSize);
    row.localPort = ntohs(m.id.idiag_sport);
    row.remotePort = ntohs(m.id.idiag_dport);
    row.interfaceIndex = m.id.idiag_if;
    row.cookie = uint64_t(m.id.idiag_cookie[1]) << 32 | m.id.idiag_cookie[0];
    return row;
}

}  // namespace

Step Parse(const uint8_t* bytes, size_t size, SocketTable::Protocol protocol, std::vector<SocketTable::Row>& rows,
           Error& error) {
    // Copied out of the buffer, which need not be aligned for the kernel's structures.
    size_t at = 0;
    while (size - at >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, bytes + at, sizeof header);
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > size - at) {
            break;
        }
        const uint8_t* payload = bytes + at + NLMSG_HDRLEN;
        const size_t payloadSize = header.nlmsg_len > NLMSG_HDRLEN ? header.nlmsg_len - NLMSG_HDRLEN : 0;
        if (header.nlmsg_type == NLMSG_DONE) {
            return Step::Done;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            nlmsgerr answer{};
            std::memcpy(&answer, payload, std::min(payloadSize, sizeof answer));
            if (answer.error == 0) {
                return Step::Done;
            }
            // The kernel sends a negative errno; anything else is a damaged answer.
            error = Error::System(answer.error < 0 && answer.error > -4096 ? -answer.error : EPROTO);
            return Step::Error;
        }
        if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && payloadSize >= sizeof(inet_diag_msg)) {
            inet_diag_msg message;
            std::memcpy(&message, payload, sizeof message);
            rows.push_back(RowOf(message, protocol));
        }
        at += NLMSG_ALIGN(header.nlmsg_len);
        if (at > size) {
            break;
        }
    }
    return Step::More;
}

}  // namespace SocketDiag
