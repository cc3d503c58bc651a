/*
 * Decides whether a file server answers by opening a TCP connection to each configured port in
 * turn, all within one deadline fixed at the start of Probe. A host beginning with a digit is
 * parsed as an IPv4 address; other names come from the shared name cache, or are resolved and then
 * stored there. A readable `stopFd` aborts a pending connect and makes Probe return Stopped.
 */
#include "TcpServerProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "AddressText.h"
#include "NameCache.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Connected { Yes, No, Stopped };

// One non-blocking connect, waited for with `stopFd` beside it until `deadline`.
Connected ConnectOnce(uint32_t address, uint16_t port, Clock::time_point deadline, int stopFd) {
    // A socket that cannot be made counts as no answer, so the next port is tried.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Connected::No;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    Connected result = Connected::No;
    // Connect errors other than EINPROGRESS, such as an immediate refusal, leave No and the rest
    // of the time to the next port.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        result = Connected::Yes;
    } else if (errno == EINPROGRESS) {
        for (;;) {
            // Rounded up, so 0.4 ms left becomes a 1 ms poll instead of ending the wait early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                break;
            }
            pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            // A negative stopFd is left out, so only the socket is watched.
            const int ready = poll(fds, stopFd >= 0 ? 2 : 1, int(left));
            // After a signal the poll starts again with the time then left.
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // Stop is checked first, so it wins when both descriptors are ready.
            if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
                result = Connected::Stopped;
            } else if (ready > 0 && fds[0].revents != 0) {
                int error = 0;
                socklen_t size = sizeof error;
                // Once the socket is writable or in error, its pending error tells a made
                // connection (0) from a refused or failed one.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                result = error == 0 ? Connected::Yes : Connected::No;
            }
            // A time-out or another poll error leaves the result at No.
            break;
        }
    }
    close(fd);
    return result;
}

}  // namespace

ServerProbe::Outcome TcpServerProbe::Probe(const QString& host, int timeoutMs, int stopFd) {
    // One deadline for every port: with 1000 ms and 445 refused after 50 ms, port 139 gets about
    // 950 ms.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint32_t address = INADDR_NONE;
    // An empty host takes the name path.
    if (!host.isEmpty() && host[0].isDigit()) {
        address = ParseAddress(host);
        if (address == INADDR_NONE) {
            return Outcome::Unresolved;
        }
    } else if (auto cached = NameCache::Shared().Find(host)) {
        address = *cached;
    } else {
        if (!ResolveHostName(host, address)) {
            return Outcome::Unresolved;
        }
        NameCache::Shared().Store(host, address);
    }
    for (const uint16_t port : ports_) {
        switch (ConnectOnce(address, port, deadline, stopFd)) {
            case Connected::Yes:
                return Outcome::Answered;
            case Connected::Stopped:
                return Outcome::Stopped;
            case Connected::No:
                break;
        }
    }
    return Outcome::NoAnswer;
}

void TcpServerProbe::ForgetNames() {
    // Empties the shared cache, so the next probe of each name resolves it again.
    NameCache::Shared().Clear();
}
