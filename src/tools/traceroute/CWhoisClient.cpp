/*
 * Looks up the whois registrant of a host's domain with one short TCP exchange per domain. Prepare
 * resolves the server name to an IPv4 address once. Lookup reduces the host name to its domain and
 * asks the process-wide cache, which calls Ask only for a domain it holds no answer for. Ask
 * connects, sends the domain, reads the reply and parses it. Every wait also polls the optional
 * cancel descriptor, so a cancel cuts a connect or a read short.
 */
#include "CWhoisClient.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>

#include "LookupCache.h"
#include "LookupReplies.h"
#include "Platform.h"
#include "Resolver.h"

namespace {

// A connected socket, or -1. The connect waits like the reply does (a dead server would
// otherwise hold the worker for the system's minutes).
int Connect(uint32_t address, uint16_t port, int cancelFd) {
    // Non-blocking, so connect returns at once with EINPROGRESS and its wait below can be bounded
    // by kWaitMs and the cancel descriptor.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        pollfd p[2] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
        int error = 0;
        socklen_t size = sizeof error;
        // Any error other than EINPROGRESS fails at once. Otherwise the socket must become
        // writable within kWaitMs and SO_ERROR must read 0. A readable cancel descriptor alone
        // leaves POLLOUT unset, which also fails and closes the socket.
        if (errno != EINPROGRESS || poll(p, cancelFd >= 0 ? 2 : 1, CWhoisClient::kWaitMs) <= 0 ||
            (p[0].revents & POLLOUT) == 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

// The reply: up to kReplyCapacity bytes, until the server closes, fails, or is silent
// for kWaitMs.
QByteArray ReadReply(int fd, int cancelFd) {
    QByteArray reply(CWhoisClient::kReplyCapacity, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < reply.size()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int ready = poll(p, cancelFd >= 0 ? 2 : 1, CWhoisClient::kWaitMs);
        if (ready <= 0 || (p[0].revents & POLLIN) == 0) {
            break;  // time-out, error, cancelled, or a socket error without data
        }
        const ssize_t n = recv(fd, reply.data() + size, size_t(reply.size() - size), 0);
        if (n <= 0) {
            break;
        }
        size += n;
    }
    reply.truncate(size);
    return reply;
}

}  // namespace

bool CWhoisClient::Prepare() {
    address_ = Platform::Names().AddressOf(server_).value_or(0);
    return address_ != 0;
}

bool CWhoisClient::Lookup(const QString& hostName, QString& registrant, int cancelFd) {
    registrant.clear();
    if (address_ == 0) {
        return false;
    }
    const QString domain = WhoisDomain(hostName);
    if (domain.isEmpty()) {
        return false;
    }
    registrant = LookupCache<CWhoisClient>::Answer(domain, [&] { return Ask(domain, cancelFd); });
    return !registrant.isEmpty();
}

QString CWhoisClient::Ask(const QString& domain, int cancelFd) const {
    const int fd = Connect(address_, port_, cancelFd);
    if (fd < 0) {
        return {};
    }
    QString registrant;
    // Capped at kMaxQueryBytes, so the query with its CRLF is at most 1023 bytes.
    const QByteArray query = domain.toUtf8().left(kMaxQueryBytes) + "\r\n";
    if (send(fd, query.constData(), size_t(query.size()), MSG_NOSIGNAL) == query.size()) {
        const QByteArray reply = ReadReply(fd, cancelFd);
        if (!reply.isEmpty()) {
            registrant = ParseWhoisReply(reply);
        }
        shutdown(fd, SHUT_WR);
    }
    close(fd);
    return registrant;
}

void CWhoisClient::ClearCache() {
    LookupCache<CWhoisClient>::Clear();
}
