#include "LinuxIcmpEcho.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "IcmpAnswer.h"

namespace {

using Clock = std::chrono::steady_clock;

// What callers size their reply buffers for besides the data: the reply record of the
// original interface (28 bytes) and room for an ICMP error header (8 bytes).
constexpr size_t kReplyOverhead = 36;
constexpr size_t kMaxPayload = 65507 - 8;

// Every request of the process gets the next sequence number, so that two threads with
// raw sockets (which both see every answer) never take each other's.
uint16_t NextSequence() {
    static std::atomic<uint16_t> sequence{0};
    return ++sequence;
}

uint32_t StatusOfSendError(int error) {
    switch (error) {
        case ENETUNREACH:
            return IcmpEcho::kDestNetUnreachable;
        case EHOSTUNREACH:
            return IcmpEcho::kDestHostUnreachable;
        case EMSGSIZE:
            return IcmpEcho::kPacketTooBig;
        default:
            return IcmpEcho::kGeneralFailure;
    }
}

// Whether any host may answer a request to `destination` (network byte order): "this
// host", the limited broadcast, a multicast group, or an address the routes make a
// broadcast (a subnet's). Connecting a UDP socket asks the routes without sending
// anything, and is refused for a broadcast while SO_BROADCAST is off (and for a prohibit
// route, where nothing goes out anyway).
bool AnyHostMayAnswer(uint32_t destination) {
    const uint32_t host = ntohl(destination);
    if (host == INADDR_ANY || host == INADDR_BROADCAST || IN_MULTICAST(host)) {
        return true;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(1);
    to.sin_addr.s_addr = destination;
    const bool broadcast = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno == EACCES;
    close(fd);
    return broadcast;
}

uint32_t ElapsedMs(Clock::time_point since) {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The socket of the calling thread, kept between requests: opening and closing one per
// echo costs more CPU than the echo itself. Each thread has its own, so concurrent
// senders never read each other's answers; it closes when the thread ends.
class ThreadSocket {
  public:
    ~ThreadSocket() { Close(); }

    // The socket for `kind`, set up for the request's TTL and TOS; -1 with errno set
    // when the system refuses one.
    int Get(LinuxIcmpEcho::SocketKind kind, const IcmpEcho::Request& request, Clock::time_point now, bool& raw) {
        if (fd_ >= 0 && kind != kind_) {
            Close();
        }
        if (fd_ < 0 && !Open(kind)) {
            return -1;
        }
        const int ttl = request.ttl == 0 ? 1 : request.ttl;
        const int tos = request.tos;
        if ((ttl != ttl_ && setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) ||
            (tos != tos_ && setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0)) {
            const int error = errno;
            Close();
            errno = error;
            return -1;
        }
        ttl_ = ttl;
        tos_ = tos;
        // A raw socket idle between runs collects every answer of the host; a full queue
        // would drop ours. While requests follow each other closely there is nothing to
        // clear but late answers, which the matching skips anyway.
        if (now - lastUse_ > std::chrono::seconds(1)) {
            Drain();
        }
        lastUse_ = now;
        raw = raw_;
        return fd_;
    }

    // On a fast link the answer is often queued by the time sendmsg returns: then a look
    // before waiting saves a poll. Whether to look is learnt from the last answer.
    bool LookFirst() const { return quickAnswers_; }
    void NoteAnswer(uint32_t roundTripMs) { quickAnswers_ = roundTripMs == 0; }

    // AnyHostMayAnswer for `destination`, asked again only when the destination changes.
    bool AnySource(uint32_t destination) {
        if (!checked_ || destination != checkedDestination_) {
            anySource_ = AnyHostMayAnswer(destination);
            checkedDestination_ = destination;
            checked_ = true;
        }
        return anySource_;
    }

  private:
    bool Open(LinuxIcmpEcho::SocketKind kind) {
        raw_ = kind != LinuxIcmpEcho::SocketKind::Ping;
        fd_ = raw_ ? socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
        if (fd_ < 0 && kind == LinuxIcmpEcho::SocketKind::Any) {
            raw_ = false;
        }
        if (fd_ < 0 && !raw_) {
            fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        }
        if (fd_ < 0) {
            return false;
        }
        kind_ = kind;
        ttl_ = tos_ = -1;
        // As `ping -b` does: without it the system refuses every request to a broadcast
        // address.
        const int on = 1;
        bool ok = setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
        if (raw_) {
            // Only the messages that can answer an echo reach the socket.
            icmp_filter filter{};
            filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                            (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
            ok = ok && setsockopt(fd_, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
        } else {
            ok = ok && setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0 &&
                 setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) == 0;
        }
        if (!ok) {
            const int error = errno;
            Close();
            errno = error;
        }
        return ok;
    }

    void Drain() {
        uint8_t scrap[1];
        while (recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT | MSG_TRUNC) >= 0) {
        }
        if (!raw_) {
            while (recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT | MSG_ERRQUEUE | MSG_TRUNC) >= 0) {
            }
        }
    }

    void Close() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
    }

    int fd_ = -1;
    LinuxIcmpEcho::SocketKind kind_ = LinuxIcmpEcho::SocketKind::Any;
    bool raw_ = false;
    int ttl_ = -1;
    int tos_ = -1;
    Clock::time_point lastUse_;
    bool quickAnswers_ = true;
    bool checked_ = false;
    uint32_t checkedDestination_ = 0;
    bool anySource_ = false;
};

// One message from the ping socket: a reply from the normal queue, or an ICMP error
// about our request from the error queue (which quotes our echo header as its data).
bool ReadPingSocket(int fd, bool errorQueue, uint16_t sequence, uint8_t* buffer, size_t size, IcmpAnswer& answer) {
    sockaddr_in from{};
    iovec io{buffer, size};
    alignas(cmsghdr) char control[512];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    if (n < 0) {
        return false;
    }
    IcmpAnswer a;
    const sock_extended_err* error = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
            int ttl = 0;
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
            a.ttl = uint8_t(ttl);
        } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) {
            error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        }
    }
    if (!errorQueue) {
        if (!IcmpAnswer::FromPingSocket(buffer, size_t(n), sequence, a)) {
            return false;
        }
        a.source = from.sin_addr.s_addr;
        answer = a;
        return true;
    }
    if (error == nullptr || error->ee_origin != SO_EE_ORIGIN_ICMP || size_t(n) < 8 ||
        (buffer[6] << 8 | buffer[7]) != sequence) {
        return false;
    }
    a.status = IcmpAnswer::ErrorStatus(error->ee_type, error->ee_code);
    if (a.status == 0) {
        return false;
    }
    sockaddr_in offender{};
    std::memcpy(&offender, SO_EE_OFFENDER(error), sizeof offender);
    a.source = offender.sin_addr.s_addr;
    answer = a;
    return true;
}

}  // namespace

int LinuxIcmpEcho::Send(const Request& request, Reply& reply) {
    reply = Reply{};
    if (request.payload.size() > kMaxPayload) {
        reply.status = kBadRequest;
        return 0;
    }
    if (request.replyBufferSize != 0 && request.replyBufferSize < kReplyOverhead + request.payload.size()) {
        reply.status = kBufferTooSmall;
        return 0;
    }

    static thread_local ThreadSocket threadSocket;
    bool raw = false;
    // One clock read for the socket's idle time and the round trip: what lies between it
    // and sendmsg takes microseconds.
    const Clock::time_point sent = Clock::now();
    const int fd = threadSocket.Get(kind_, request, sent, raw);
    if (fd < 0) {
        reply.status = kGeneralFailure;
        reply.systemError = Error::LastSystemError();
        reply.socketRefused = true;
        return 0;
    }
    const bool anySource = threadSocket.AnySource(request.destination);

    static const uint16_t identifier = uint16_t(getpid());  // the ping socket puts its own in
    const uint16_t sequence = NextSequence();
    // The header and the caller's payload go out as they are, without a copy.
    uint8_t header[8] = {
        ICMP_ECHO, 0, 0, 0, uint8_t(identifier >> 8), uint8_t(identifier), uint8_t(sequence >> 8), uint8_t(sequence)};
    // The ping socket computes its own.
    const uint16_t checksum = InternetChecksum(OnesComplementSum(header, sizeof header) +
                                               OnesComplementSum(request.payload.data(), request.payload.size()));
    header[2] = uint8_t(checksum >> 8);
    header[3] = uint8_t(checksum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = request.destination;
    iovec parts[2] = {{header, sizeof header}, {const_cast<uint8_t*>(request.payload.data()), request.payload.size()}};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    if (sendmsg(fd, &message, 0) < 0) {
        // EPERM or EACCES here is a firewall rule or a prohibit route refusing this one
        // request, not the socket: the caller's run goes on.
        reply.status = StatusOfSendError(errno);
        reply.systemError = reply.status == kGeneralFailure ? Error::LastSystemError() : Error();
        return 0;
    }

    const auto deadline = sent + std::chrono::milliseconds(request.timeoutMs);
    // On the stack and not cleared: a zeroed 64 KiB per echo would cost more CPU than the
    // echo itself.
    uint8_t buffer[65536 + 64];
    // The socket, and beside it the caller's cancel descriptor: a signal handler's EINTR
    // alone would be lost between two polls, a readable descriptor is not.
    pollfd p[2] = {{fd, POLLIN, 0}, {request.cancelFd, POLLIN, 0}};
    const nfds_t count = request.cancelFd >= 0 ? 2 : 1;
    bool lookFirst = threadSocket.LookFirst();
    // The first pass looks even when the time is up: a time-out of 0 takes an answer
    // that is already queued.
    for (bool first = true;; first = false) {
        if (lookFirst) {
            p[0].revents = raw ? POLLIN : POLLIN | POLLERR;
            lookFirst = false;
        } else {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 && !first) {
                return 0;
            }
            const int ready = poll(p, count, int(std::max<decltype(left)>(left, 0)));
            if (ready < 0 && errno != EINTR) {
                reply.status = kGeneralFailure;
                reply.systemError = Error::LastSystemError();
                return 0;
            }
            if (ready <= 0) {
                continue;
            }
            if (count > 1 && p[1].revents != 0) {
                return 0;  // the caller gave up
            }
        }
        IcmpAnswer answer;
        bool matched = false;
        if (raw) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            matched = n > 0 &&
                      IcmpAnswer::FromRawPacket(buffer, size_t(n), request.destination, identifier, sequence, answer);
        } else {
            matched =
                ((p[0].revents & POLLERR) != 0 && ReadPingSocket(fd, true, sequence, buffer, sizeof buffer, answer)) ||
                ((p[0].revents & POLLIN) != 0 && ReadPingSocket(fd, false, sequence, buffer, sizeof buffer, answer));
        }
        // Identifier and sequence are easily guessed: a reply from another host is not the
        // destination's answer. (Errors come from routers; they quote our request.)
        if (!matched || (answer.status == kSuccess && answer.source != request.destination && !anySource)) {
            continue;
        }
        reply.roundTripMs = ElapsedMs(sent);
        threadSocket.NoteAnswer(reply.roundTripMs);
        reply.source = answer.source;
        reply.status = answer.status;
        reply.ttl = answer.ttl;
        reply.dataSize = answer.dataSize;
        if (request.replyBufferSize != 0 && request.replyBufferSize < kReplyOverhead + answer.dataSize) {
            reply.status = kBufferTooSmall;
            return 0;
        }
        return 1;
    }
}
