#include "NodeStatusSweep.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include "NbtNodeStatus.h"
#include "NetbiosNodeName.h"

namespace {

using SweepClock = std::chrono::steady_clock;

constexpr size_t kSweepAnswerBytes = 2048;
// Waiting for a full send queue to drain is also a chance to read; the wait is cut into
// steps of this length so a queue that never signals room cannot hold the sweep for good.
constexpr auto kSweepWritableStep = std::chrono::milliseconds(100);

enum class SweepState : uint8_t { Unsent, Silent, Answered, Refused };

struct SweepSlot {
    uint16_t id = 0;
    SweepState state = SweepState::Unsent;
};

class SweepSocket {
  public:
    explicit SweepSocket(int fd) : fd_(fd) {}
    ~SweepSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    SweepSocket(const SweepSocket&) = delete;
    SweepSocket& operator=(const SweepSocket&) = delete;
    int Fd() const { return fd_; }

  private:
    const int fd_;
};

// One block of the range: the queries, their resends and the answers, over the shared socket.
class SweepBlock {
  public:
    enum class End { Done, Stopped, Failed };

    SweepBlock(int fd, const NodeStatusSweep::Request& request, uint32_t first, size_t count, uint64_t& queried,
               std::vector<NodeStatusHost>& hosts)
        : fd_(fd), request_(request), first_(first), slots_(count), queried_(queried), hosts_(hosts) {}

    End Run(int& error) {
        for (SweepSlot& slot : slots_) {
            slot.id = NextNbtTransactionId();
        }
        const auto half = request_.wait / 2;
        enum class Phase { First, AwaitResend, Resend, Wait } phase = Phase::First;
        size_t cursor = 0;
        bool awaitWritable = false;
        const SweepClock::time_point firstStart = SweepClock::now();
        SweepClock::time_point nextSend = firstStart;
        SweepClock::time_point firstEnd;
        SweepClock::time_point resendAt;
        SweepClock::time_point endAt;
        for (;;) {
            SweepClock::time_point now = SweepClock::now();
            const bool sending = phase == Phase::First || phase == Phase::Resend;
            if (sending && !awaitWritable && now >= nextSend) {
                const bool resend = phase == Phase::Resend;
                for (int sent = 0; sent < NodeStatusSweep::kBurst && cursor < slots_.size(); ++cursor) {
                    SweepSlot& slot = slots_[cursor];
                    if (resend && slot.state != SweepState::Silent) {
                        continue;
                    }
                    const SendOutcome outcome = Send(cursor);
                    if (outcome == SendOutcome::Busy) {
                        awaitWritable = true;
                        break;
                    }
                    ++sent;
                    if (!resend) {
                        ++queried_;
                        // A refused address (a broadcast address, no route) has nothing to wait for.
                        slot.state = outcome == SendOutcome::Sent ? SweepState::Silent : SweepState::Refused;
                        silent_ += outcome == SendOutcome::Sent ? 1 : 0;
                    }
                }
                nextSend = now + NodeStatusSweep::kBurstGap;
                if (cursor == slots_.size()) {
                    if (phase == Phase::First) {
                        firstEnd = now;
                        if (half.count() > 0) {
                            // The resends follow the first queries at the same pace, so each
                            // address is asked again about half its wait after its first query
                            // and the block still ends a wait after its last one.
                            phase = Phase::AwaitResend;
                            resendAt = std::max(firstStart + half, now);
                        } else {
                            phase = Phase::Wait;
                            endAt = now + request_.wait;
                        }
                    } else {
                        // The last resends get half the wait too, also when the resends took
                        // longer to send than the first queries (a send queue that was full).
                        phase = Phase::Wait;
                        endAt = std::max(firstEnd + request_.wait, now + half);
                    }
                }
            }
            if (phase == Phase::AwaitResend && now >= resendAt) {
                phase = Phase::Resend;
                cursor = 0;
                nextSend = now;
                continue;
            }
            if (phase != Phase::First && silent_ == 0) {
                return End::Done;
            }
            if (phase == Phase::Wait && now >= endAt) {
                return End::Done;
            }

            SweepClock::time_point deadline = endAt;
            short events = POLLIN;
            if (phase == Phase::AwaitResend) {
                deadline = resendAt;
            } else if (phase != Phase::Wait) {
                deadline = nextSend;
                if (awaitWritable && now >= nextSend) {
                    events |= POLLOUT;
                    deadline = now + kSweepWritableStep;
                }
            }
            std::array<pollfd, 2> polled{{{fd_, events, 0}, {request_.stopFd, POLLIN, 0}}};
            const auto left = std::max(deadline - now, SweepClock::duration::zero());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            const timespec timeout{time_t(seconds.count()),
                                   long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
            const int ready = ppoll(polled.data(), request_.stopFd >= 0 ? 2 : 1, &timeout, nullptr);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                return End::Failed;
            }
            if (request_.stopFd >= 0 && polled[1].revents != 0) {
                return End::Stopped;
            }
            if ((polled[0].revents & POLLOUT) != 0) {
                awaitWritable = false;
            }
            if ((polled[0].revents & (POLLIN | POLLERR)) != 0) {
                Receive();
            }
        }
    }

  private:
    enum class SendOutcome { Sent, Busy, Refused };

    SendOutcome Send(size_t index) {
        const std::vector<uint8_t> query = BuildNodeStatusRequest(slots_[index].id);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(request_.port);
        to.sin_addr.s_addr = htonl(first_ + uint32_t(index));
        if (sendto(fd_, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) {
            return SendOutcome::Sent;
        }
        // A full socket or device queue: the same query again once there is room.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR) {
            return SendOutcome::Busy;
        }
        return SendOutcome::Refused;
    }

    void Receive() {
        std::array<uint8_t, kSweepAnswerBytes> answer;
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                recvfrom(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;  // drained; a reported error is cleared by the read
            }
            if (length < sizeof from || from.sin_family != AF_INET) {
                continue;
            }
            // Only the asked host may answer for its address, with the id it was asked
            // with: any other sender could otherwise put a name of its choosing into the list.
            const uint32_t offset = ntohl(from.sin_addr.s_addr) - first_;
            if (offset >= slots_.size()) {
                continue;
            }
            SweepSlot& slot = slots_[offset];
            NodeStatusHost host;
            host.address = from.sin_addr.s_addr;
            if (slot.state != SweepState::Silent ||
                !ParseNodeStatusAnswer(answer.data(), size_t(n), slot.id, host.computerName, host.group)) {
                continue;
            }
            slot.state = SweepState::Answered;
            --silent_;
            if (request_.onAnswer) {
                request_.onAnswer(host, queried_);
            }
            hosts_.push_back(std::move(host));
        }
    }

    const int fd_;
    const NodeStatusSweep::Request& request_;
    const uint32_t first_;
    std::vector<SweepSlot> slots_;  // by offset from first_
    size_t silent_ = 0;             // queried and not answered yet
    uint64_t& queried_;
    std::vector<NodeStatusHost>& hosts_;
};

}  // namespace

NodeStatusSweep::Result NodeStatusSweep::Run(const Request& request) {
    Result result;
    const SweepSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Fd() < 0) {
        result.end = End::Failed;
        result.error = errno;
        return result;
    }
    uint64_t queried = 0;
    for (uint64_t first = request.first; first <= request.last; first += kBlock) {
        const uint64_t count = std::min<uint64_t>(kBlock, uint64_t(request.last) - first + 1);
        SweepBlock block(socket.Fd(), request, uint32_t(first), size_t(count), queried, result.hosts);
        const SweepBlock::End end = block.Run(result.error);
        if (end != SweepBlock::End::Done) {
            result.end = end == SweepBlock::End::Stopped ? End::Stopped : End::Failed;
            break;
        }
    }
    std::sort(result.hosts.begin(), result.hosts.end(),
              [](const NodeStatusHost& a, const NodeStatusHost& b) { return ntohl(a.address) < ntohl(b.address); });
    return result;
}
