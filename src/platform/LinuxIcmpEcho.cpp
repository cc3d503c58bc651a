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
#include <vector>

#include "IcmpAnswer.h"

namespace {

using Clock = std::chrono::steady_clock;

// What callers size their reply buffers for besides the data: the reply record of the
// original interface (28 bytes) and room for an ICMP error header (8 bytes).
constexpr size_t kReplyOverhead = 36;
constexpr size_t kMaxPayload = 65507 - 8;

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Every request of the process gets the next sequence number, so that two threads with
// raw sockets (which both see every answer) never take each other's.
uint16_t NextSequence() {
    static std::atomic<uint16_t> sequence{0};
    return ++sequence;
}

uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 != 0) {
        sum += uint32_t(data[size - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint16_t(~sum);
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

uint32_t ElapsedMs(Clock::time_point since) {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

int OpenSocket(LinuxIcmpEcho::SocketKind kind, bool& raw) {
    if (kind != LinuxIcmpEcho::SocketKind::Ping) {
        const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0 || kind == LinuxIcmpEcho::SocketKind::Raw) {
            raw = true;
            return fd;
        }
    }
    raw = false;
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
}

bool Configure(int fd, bool raw, const IcmpEcho::Request& request) {
    const int ttl = request.ttl == 0 ? 1 : request.ttl;
    const int tos = request.tos;
    if (setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) {
        return false;
    }
    if (raw) {
        // Only the messages that can answer an echo reach the socket.
        icmp_filter filter{};
        filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                        (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
        return setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
    }
    const int on = 1;
    return setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0 &&
           setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) == 0;
}

// One message from the ping socket: a reply from the normal queue, or an ICMP error
// about our request from the error queue (which quotes our echo header as its data).
bool ReadPingSocket(int fd, bool errorQueue, uint16_t sequence, std::vector<uint8_t>& buffer, IcmpAnswer& answer) {
    sockaddr_in from{};
    iovec io{buffer.data(), buffer.size()};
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
        if (!IcmpAnswer::FromPingSocket(buffer.data(), size_t(n), sequence, a)) {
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
    reply.status = kRequestTimedOut;
    if (request.payload.size() > kMaxPayload) {
        reply.status = kBadRequest;
        return 0;
    }
    if (request.replyBufferSize != 0 && request.replyBufferSize < kReplyOverhead + request.payload.size()) {
        reply.status = kBufferTooSmall;
        return 0;
    }

    bool raw = false;
    Fd fd(OpenSocket(kind_, raw));
    if (fd.get() < 0 || !Configure(fd.get(), raw, request)) {
        reply.status = kGeneralFailure;
        reply.systemError = errno;
        return 0;
    }

    const uint16_t identifier = uint16_t(getpid());  // the ping socket puts its own in
    const uint16_t sequence = NextSequence();
    std::vector<uint8_t> packet(8 + request.payload.size());
    packet[0] = ICMP_ECHO;
    packet[4] = uint8_t(identifier >> 8);
    packet[5] = uint8_t(identifier);
    packet[6] = uint8_t(sequence >> 8);
    packet[7] = uint8_t(sequence);
    std::copy(request.payload.begin(), request.payload.end(), packet.begin() + 8);
    const uint16_t sum = Checksum(packet.data(), packet.size());  // the ping socket computes its own
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = request.destination;
    const Clock::time_point sent = Clock::now();
    if (sendto(fd.get(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        reply.status = StatusOfSendError(errno);
        reply.systemError = reply.status == kGeneralFailure ? errno : 0;
        return 0;
    }

    const auto deadline = sent + std::chrono::milliseconds(request.timeoutMs);
    std::vector<uint8_t> buffer(65536 + 64);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return 0;
        }
        pollfd p{fd.get(), POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno != EINTR) {
            reply.status = kGeneralFailure;
            reply.systemError = errno;
            return 0;
        }
        if (ready <= 0) {
            continue;
        }
        IcmpAnswer answer;
        bool matched = false;
        if (raw) {
            const ssize_t n = recv(fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            matched = n > 0 && IcmpAnswer::FromRawPacket(buffer.data(), size_t(n), request.destination, identifier,
                                                         sequence, answer);
        } else {
            matched = ((p.revents & POLLERR) != 0 && ReadPingSocket(fd.get(), true, sequence, buffer, answer)) ||
                      ((p.revents & POLLIN) != 0 && ReadPingSocket(fd.get(), false, sequence, buffer, answer));
        }
        if (!matched) {
            continue;
        }
        reply.roundTripMs = ElapsedMs(sent);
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
