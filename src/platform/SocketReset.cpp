/*
 * Finds and resets one TCP connection through the kernel's socket diagnostics netlink family, each
 * call on a channel of its own. Find dumps every TCP socket of the ends' family and keeps the one
 * whose four ends match. Destroy sends SOCK_DESTROY with the same ends plus the interface index
 * and cookie, so a reset of a connection whose cookie is not yet known goes through Find first.
 */
#include "SocketReset.h"

#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "NetlinkChannel.h"

namespace SocketReset {

namespace {

// A dump of every TCP socket of the family: all bits of idiag_states ask for every state, so Find
// also sees closed and listening sockets and picks among them itself.
inet_diag_req_v2 Request(const Ends& ends) {
    inet_diag_req_v2 request{};
    request.sdiag_family = ends.ipv6 ? AF_INET6 : AF_INET;
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0u;
    return request;
}

// The kernel's ports are compared after conversion to host order, and only the address bytes the
// family uses: 4 for IPv4, 16 for IPv6.
bool SameEnds(const inet_diag_sockid& id, const Ends& ends) {
    const size_t size = ends.ipv6 ? 16 : 4;
    return ntohs(id.idiag_sport) == ends.localPort && ntohs(id.idiag_dport) == ends.remotePort &&
           std::memcmp(id.idiag_src, ends.localAddress.data(), size) == 0 &&
           std::memcmp(id.idiag_dst, ends.remoteAddress.data(), size) == 0;
}

}  // namespace

int Find(const Ends& ends, Socket& found) {
    NetlinkChannel channel;
    if (int e = channel.Open(NETLINK_SOCK_DIAG)) {
        return e;
    }
    bool any = false;
    const int e = channel.Ask(SOCK_DIAG_BY_FAMILY, NLM_F_DUMP, NetlinkBody(Request(ends)), [&](const nlmsghdr& m) {
        const auto* socket = NetlinkPayload<inet_diag_msg>(m);
        // Messages of another type, and those for which NetlinkPayload gives null, are skipped.
        if (m.nlmsg_type != SOCK_DIAG_BY_FAMILY || socket == nullptr || !SameEnds(socket->id, ends)) {
            return;
        }
        // Of a connection and a closed socket that once had the same ends, the connection.
        if (!any || (IsConnection(socket->idiag_state) && !IsConnection(found.state))) {
            found.state = socket->idiag_state;
            found.uid = socket->idiag_uid;
            found.interfaceIndex = socket->id.idiag_if;
            // The two 32-bit halves are joined low word first, the same order in which Destroy
            // splits them back into idiag_cookie[0] and [1].
            found.cookie = uint64_t(socket->id.idiag_cookie[0]) | uint64_t(socket->id.idiag_cookie[1]) << 32;
            any = true;
        }
    });
    // A channel error wins; otherwise ENOENT when no socket matched.
    return e != 0 ? e : any ? 0 : ENOENT;
}

bool IsConnection(uint8_t state) {
    switch (state) {
        case TCP_SYN_SENT:
        case TCP_SYN_RECV:
        case TCP_ESTABLISHED:
        case TCP_FIN_WAIT1:
        case TCP_FIN_WAIT2:
        case TCP_CLOSE_WAIT:
        case TCP_CLOSING:
        case TCP_LAST_ACK:
            return true;
        // TIME_WAIT, LISTEN, CLOSE and any unknown value fall here.
        default:
            return false;
    }
}

int Destroy(const Ends& ends, uint32_t interfaceIndex, uint64_t cookie) {
    NetlinkChannel channel;
    if (int e = channel.Open(NETLINK_SOCK_DIAG)) {
        return e;
    }
    // Starts from the dump request, so the family, protocol and states stay those Find asked for;
    // the ends go in network byte order.
    inet_diag_req_v2 request = Request(ends);
    const size_t size = ends.ipv6 ? 16 : 4;
    std::memcpy(request.id.idiag_src, ends.localAddress.data(), size);
    std::memcpy(request.id.idiag_dst, ends.remoteAddress.data(), size);
    request.id.idiag_sport = htons(ends.localPort);
    request.id.idiag_dport = htons(ends.remotePort);
    request.id.idiag_if = interfaceIndex;
    request.id.idiag_cookie[0] = uint32_t(cookie);
    request.id.idiag_cookie[1] = uint32_t(cookie >> 32);
    // Flags 0: a single request for one socket, not a dump.
    return channel.Ask(SOCK_DESTROY, 0, NetlinkBody(request));
}

}  // namespace SocketReset
