/*
 * Builds each netlink request by hand (a header, then the caller's body), sends it to the kernel
 * and reads answers until this request's acknowledgement, refusal or end of dump. Open must run
 * before Ask, and the socket lives until the destructor. AppendAttribute lays out one attribute of
 * such a body.
 */
#include "NetlinkChannel.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// One netlink request of the route table or of socket diagnostics takes milliseconds.
constexpr time_t kAnswerSeconds = 5;

// Room for one datagram of a dump: the kernel fills up to 32 KiB per read.
constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

NetlinkChannel::~NetlinkChannel() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

int NetlinkChannel::Open(int protocol) {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd_ < 0) {
        return errno;
    }
    // SO_RCVTIMEO makes a silent kernel end recvfrom with EAGAIN, which Ask reports as ETIMEDOUT;
    // the zeroed nl_pid in the bind lets the kernel choose the port id.
    const timeval wait{kAnswerSeconds, 0};
    sockaddr_nl self{};
    self.nl_family = AF_NETLINK;
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
        return errno;
    }
    return 0;
}

int NetlinkChannel::Ask(uint16_t type, uint16_t flags, const std::vector<uint8_t>& body,
                        const std::function<void(const nlmsghdr&)>& each) {
    const bool dump = (flags & NLM_F_DUMP) == NLM_F_DUMP;
    std::vector<uint8_t> request(NLMSG_HDRLEN + body.size());
    nlmsghdr header{};
    header.nlmsg_len = uint32_t(request.size());
    header.nlmsg_type = type;
    // A dump ends with NLMSG_DONE on its own; any other request asks for an acknowledgement so
    // that its answer has an end as well.
    header.nlmsg_flags = uint16_t(flags | NLM_F_REQUEST | (dump ? 0 : NLM_F_ACK));
    // Each request gets a fresh number and only answers carrying it are read, so late answers to
    // an earlier request that timed out are skipped.
    header.nlmsg_seq = ++sequence_;
    std::memcpy(request.data(), &header, sizeof header);
    std::memcpy(request.data() + NLMSG_HDRLEN, body.data(), body.size());
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        return errno;
    }

    std::vector<uint8_t> buffer(kBufferSize);
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size =
            recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0) {
            return errno == EAGAIN ? ETIMEDOUT : errno;
        }
        if (from.nl_pid != 0) {
            continue;  // only the kernel answers
        }
        int length = int(size);
        for (auto* m = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(m, length);
             m = NLMSG_NEXT(m, length)) {
            if (m->nlmsg_seq != header.nlmsg_seq) {
                continue;
            }
            if (m->nlmsg_type == NLMSG_ERROR) {
                const auto* answer = NetlinkPayload<nlmsgerr>(*m);
                // An acknowledgement carries error 0 and returns 0; a refusal carries a negative
                // errno, so -EPERM returns EPERM.
                return answer != nullptr ? -answer->error : EPROTO;
            }
            if (m->nlmsg_type == NLMSG_DONE) {
                // A dump may end with an error of its own after the rows it sent.
                const auto* error = NetlinkPayload<int>(*m);
                return error != nullptr && *error < 0 ? -*error : 0;
            }
            if (each) {
                each(*m);
            }
        }
    }
}

void AppendAttribute(std::vector<uint8_t>& body, uint16_t type, const void* data, size_t size) {
    nlattr attribute{};
    // nla_len counts the unpadded data while the body grows by the aligned size, zero-filled by
    // resize: 5 bytes of data give nla_len 9 and 12 bytes of body.
    attribute.nla_len = uint16_t(NLA_HDRLEN + size);
    attribute.nla_type = type;
    const size_t at = body.size();
    body.resize(at + NLA_ALIGN(NLA_HDRLEN + size));
    std::memcpy(body.data() + at, &attribute, sizeof attribute);
    std::memcpy(body.data() + at + NLA_HDRLEN, data, size);
}
