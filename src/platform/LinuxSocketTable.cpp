/*
 * Reads the kernel's socket table for one protocol and address family over a sock_diag netlink
 * socket, and resets single connections. Read opens a fresh socket for each call, sends one dump
 * request and hands every answer buffer to SocketDiag::Parse, which appends rows until the dump
 * ends or fails. Destroy turns a row into the two ends that SocketReset names and passes its
 * interface index and cookie along.
 */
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
#include "SocketReset.h"

namespace {

// Each bit of idiag_states selects one socket state, so all bits set asks for sockets in every
// state.
constexpr uint32_t kAllStates = ~0u;

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

// Any family other than Ipv4 becomes AF_INET6, and any protocol other than Tcp becomes UDP.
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
        // Leaves the caller's socket empty rather than allocated but unconnected.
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
        // Owns the buffer from here, so it is freed on each return and before each further read.
        std::unique_ptr<unsigned char, FreeDeleter> buffer(raw);
        if (size <= 0) {
            // A read of zero bytes counts as EIO, since the dump can then never end; a negative
            // size is a libnl error code.
            return size == 0 ? Error::System(EIO) : ErrorOfNl(size);
        }
        Error error;
        // A dump spans several reads, and Parse appends each read's rows to those already in
        // `rows`.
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
    // Cleared first, so a failed connect or send returns an empty table rather than an earlier
    // one.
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
        // A dump broken partway yields no rows at all, not a partial table.
        rows.clear();
    }
    return error;
}

SocketReset::Ends LinuxSocketTable::EndsOf(const Row& row) {
    SocketReset::Ends ends;
    ends.ipv6 = row.family == Family::Ipv6;
    ends.localAddress = row.localAddress;
    ends.localPort = row.localPort;
    ends.remoteAddress = row.remoteAddress;
    ends.remotePort = row.remotePort;
    return ends;
}

Error LinuxSocketTable::Destroy(const Row& row) {
    const int e = SocketReset::Destroy(EndsOf(row), row.interfaceIndex, row.cookie);
    // The reset returns 0 on success, otherwise an errno value.
    return e != 0 ? Error::System(e) : Error();
}
