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
#include "SocketDiag.h"

namespace {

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

// Reads the kernel's answers to the last request into `rows` until the dump ends or the
// kernel acknowledges (or refuses) it.
Error ReceiveAnswers(nl_sock* socket, SocketTable::Protocol protocol, std::vector<SocketTable::Row>& rows) {
    for (;;) {
        sockaddr_nl peer{};
        unsigned char* raw = nullptr;
        const int size = nl_recv(socket, &peer, &raw, nullptr);
        std::unique_ptr<unsigned char, FreeDeleter> buffer(raw);
        if (size <= 0) {
            return size == 0 ? Error::System(EIO) : ErrorOfNl(size);
        }
        Error error;
        switch (SocketDiag::Parse(raw, size_t(size), protocol, rows, error)) {
            case SocketDiag::Step::More:
                break;
            case SocketDiag::Step::Done:
                return {};
            case SocketDiag::Step::Error:
                return error;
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
    Error error = ReceiveAnswers(socket.get(), protocol, rows);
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
    std::vector<Row> none;
    return ReceiveAnswers(socket.get(), row.protocol, none);
}
