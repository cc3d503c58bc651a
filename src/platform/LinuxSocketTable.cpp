#include "LinuxSocketTable.h"

#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netlink/msg.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Netlink.h"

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

constexpr uint32_t kAllStates = ~0u;

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

inet_diag_req_v2 Request(SocketTable::Protocol protocol, SocketTable::Family family) {
    inet_diag_req_v2 request{};
    request.sdiag_family = family == SocketTable::Family::Ipv4 ? AF_INET : AF_INET6;
    request.sdiag_protocol = protocol == SocketTable::Protocol::Tcp ? IPPROTO_TCP : IPPROTO_UDP;
    request.idiag_states = kAllStates;
    return request;
}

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

Error Connect(NlSocket& socket) {
    socket.reset(nl_socket_alloc());
    if (!socket) {
        return Error::System(ENOMEM);
    }
    // Requests and answers are matched by hand below; libnl's automatic ACK request
    // would add an answer that a dump does not expect.
    nl_socket_disable_auto_ack(socket.get());
    if (int e = nl_connect(socket.get(), NETLINK_SOCK_DIAG); e < 0) {
        socket.reset();
        return ErrorOfNl(e);
    }
    return {};
}

// Reads the kernel's answers to the last request, handing each diagnostics message to
// `onMessage`, until the dump ends or the kernel acknowledges (an error of 0) or refuses.
template <typename OnMessage>
Error ReceiveAnswers(nl_sock* socket, OnMessage onMessage) {
    for (;;) {
        sockaddr_nl peer{};
        unsigned char* raw = nullptr;
        const int size = nl_recv(socket, &peer, &raw, nullptr);
        std::unique_ptr<unsigned char, FreeDeleter> buffer(raw);
        if (size <= 0) {
            return size == 0 ? Error::System(EIO) : ErrorOfNl(size);
        }
        int left = size;
        for (auto* header = reinterpret_cast<nlmsghdr*>(raw); nlmsg_ok(header, left);
             header = nlmsg_next(header, &left)) {
            if (header->nlmsg_type == NLMSG_DONE) {
                return {};
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* answer = static_cast<const nlmsgerr*>(nlmsg_data(header));
                return answer->error == 0 ? Error() : Error::System(-answer->error);
            }
            if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY && nlmsg_datalen(header) >= int(sizeof(inet_diag_msg))) {
                onMessage(*static_cast<const inet_diag_msg*>(nlmsg_data(header)));
            }
        }
    }
}

}  // namespace

Error LinuxSocketTable::Read(Protocol protocol, Family family, std::vector<Row>& rows) {
    rows.clear();
    NlSocket socket;
    if (Error e = Connect(socket)) {
        return e;
    }
    inet_diag_req_v2 request = Request(protocol, family);
    if (int e = nl_send_simple(socket.get(), SOCK_DIAG_BY_FAMILY, NLM_F_DUMP, &request, sizeof request); e < 0) {
        return ErrorOfNl(e);
    }
    Error error = ReceiveAnswers(socket.get(), [&](const inet_diag_msg& m) { rows.push_back(RowOf(m, protocol)); });
    if (error) {
        rows.clear();
    }
    return error;
}

Error LinuxSocketTable::Destroy(const Row& row) {
    NlSocket socket;
    if (Error e = Connect(socket)) {
        return e;
    }
    inet_diag_req_v2 request = Request(row.protocol, row.family);
    const size_t addressSize = row.family == Family::Ipv6 ? 16 : 4;
    std::memcpy(request.id.idiag_src, row.localAddress.data(), addressSize);
    std::memcpy(request.id.idiag_dst, row.remoteAddress.data(), addressSize);
    request.id.idiag_sport = htons(row.localPort);
    request.id.idiag_dport = htons(row.remotePort);
    request.id.idiag_if = row.interfaceIndex;
    request.id.idiag_cookie[0] = uint32_t(row.cookie);
    request.id.idiag_cookie[1] = uint32_t(row.cookie >> 32);
    if (int e = nl_send_simple(socket.get(), SOCK_DESTROY, NLM_F_ACK, &request, sizeof request); e < 0) {
        return ErrorOfNl(e);
    }
    return ReceiveAnswers(socket.get(), [](const inet_diag_msg&) {});
}
