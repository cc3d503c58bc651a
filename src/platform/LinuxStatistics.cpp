#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netlink/route/link.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "LinuxIpHelper.h"
#include "Netlink.h"
#include "SnmpCounters.h"

// The kernel's counters from /proc/net/snmp, the number of links through libnl-route and
// the number of sockets through sock_diag.

namespace {

// The IPv4 sockets of `protocol` (IPPROTO_TCP, IPPROTO_UDP) in every state, as the
// kernel's socket dump lists them.
Error CountSockets(uint8_t protocol, int64_t& count) {
    count = 0;
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return Error::LastSystemError();
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = protocol;
    message.request.idiag_states = ~0u;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        const Error e = Error::LastSystemError();
        close(fd);
        return e;
    }
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const Error e = Error::LastSystemError();
            close(fd);
            return e;
        }
        int left = int(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                close(fd);
                return {};
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                close(fd);
                return Error::System(error->error < 0 ? -error->error : EIO);
            }
            ++count;
        }
        if (n == 0) {
            close(fd);
            return Error::System(EIO);
        }
    }
}

Error CountLinks(int64_t& count) {
    count = 0;
    NlSocket socket;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    NlCache cache;
    if (Error e = AllocCache(cache, [&](nl_cache** c) { return rtnl_link_alloc_cache(socket.get(), AF_UNSPEC, c); })) {
        return e;
    }
    count = nl_cache_nitems(cache.get());
    return {};
}

}  // namespace

Error LinuxIpHelper::GetStatistics(Statistics& statistics) {
    statistics = Statistics();
    QFile file(QStringLiteral("/proc/net/snmp"));
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::System(file.error() == QFileDevice::PermissionsError ? EACCES : ENOENT);
    }
    // A file of /proc has no size; read it whole in one go, as the kernel writes it.
    const QByteArray text = file.readAll();
    statistics.snmp = ParseSnmpCounters(std::string_view(text.constData(), size_t(text.size())));
    // A table that cannot be counted counts 0; the counters themselves still stand.
    CountLinks(statistics.interfaces);
    CountSockets(IPPROTO_TCP, statistics.tcpConnections);
    CountSockets(IPPROTO_UDP, statistics.udpEndpoints);
    return statistics.snmp.empty() ? Error::System(EIO) : Error();
}
