#include "PingEngine.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>

#include "Platform.h"

void PingEngine::Begin(const Options& options, uint32_t target) {
    options_ = options;
    options_.sizeIndex = std::clamp(options.sizeIndex, 0, kSizeCount - 1);
    target_ = target;
    output_.clear();
    lastLineSize_ = 0;
    icmpError_.clear();
    tx = rx = lost = 0;
    shown.lost = 0;
    minRtt = kMinRttStart;
    maxRtt = sumRtt = 0;
    ticks = 0;
    running_ = true;

    request_ = IcmpEcho::Request{};
    request_.destination = target;
    const int size = SizeOf(options_.sizeIndex);
    request_.payload.resize(size_t(size));
    for (int i = 0; i < size; ++i) {
        request_.payload[size_t(i)] = uint8_t('a' + i % 23);
    }
    request_.ttl = 32;
    request_.tos = 0;
    request_.timeoutMs = options_.timeoutSeconds * 1000;
    request_.replyBufferSize = size <= 32 ? 8184 : 65595;
}

PingEngine::Tick PingEngine::TimerTick() {
    if (!running_) {
        return Tick::Stopped;
    }
    if (tx >= kTxWrap) {
        tx = rx = lost = maxRtt = sumRtt = 0;
        minRtt = kMinRttStart;
    }
    if (tx != 0 && tx % kClearEvery == 0) {
        output_.clear();
    }
    // At or past the count: a run switched from Loop to Count after more echoes than
    // the count would otherwise never end.
    if (!options_.loop && ticks >= options_.count) {
        StopPing();
        return Tick::Stopped;
    }
    ++ticks;
    return Tick::Echo;
}

namespace {

// One output line, built in a fixed buffer: this runs once per echo and should cost next
// to nothing (no allocation, no printf).
class Line {
  public:
    explicit Line(char* text) : text_(text) {}
    size_t Size() const { return size_; }

    Line& operator<<(const char* s) {
        while (*s != '\0') {
            text_[size_++] = *s++;
        }
        return *this;
    }
    Line& operator<<(uint32_t n) {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = char('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (count > 0) {
            text_[size_++] = digits[--count];
        }
        return *this;
    }
    // Dotted text of an IPv4 address in network byte order.
    Line& Address(uint32_t address) {
        const auto* b = reinterpret_cast<const uint8_t*>(&address);
        return *this << b[0] << "." << b[1] << "." << b[2] << "." << b[3];
    }

  private:
    char* text_;
    size_t size_ = 0;
};

}  // namespace

bool PingEngine::ApplyEcho(int replies, const IcmpEcho::Reply& reply) {
    lastLineSize_ = 0;
    if (replies <= 0 && reply.status == IcmpEcho::kGeneralFailure &&
        (reply.systemError == EPERM || reply.systemError == EACCES) && tx == 0) {
        // Nothing can be sent at all: say why once instead of a time-out per tick. (A
        // refusal later in a run, e.g. by a firewall rule, counts as a lost request.)
        icmpError_ =
            "Ping cannot send ICMP echo requests: it needs root, the CAP_NET_RAW capability "
            "(setcap cap_net_raw+ep on the program) or a group in net.ipv4.ping_group_range.";
        StopPing();
        return false;
    }
    Line line(lastLine_);
    if (replies > 0) {
        shown.tx = ++tx;
        line << "Reply from ";
        line.Address(reply.source) << ":";
        if (reply.status != IcmpEcho::kSuccess) {
            line << "Destination Host Unreachable.\r\n";
            shown.lost = ++lost;
        } else {
            line << " bytes=" << reply.dataSize << " ";
            shown.rx = ++rx;
            const uint32_t rtt = reply.roundTripMs;
            if (rtt != 0) {
                line << "time=" << rtt << "ms ";
                shown.max = maxRtt = std::max(maxRtt, rtt);
                shown.min = minRtt = std::min(minRtt, rtt);
                sumRtt += rtt;
                shown.avg = sumRtt / rx;
            } else {
                line << "time<10ms ";
                minRtt = 0;
            }
            line << "TTL=" << uint32_t(reply.ttl) << "\r\n";
        }
    } else {
        line << "Request timed out.\r\n";
        shown.tx = ++tx;
        shown.lost = ++lost;
    }
    lastLineSize_ = line.Size();
    output_ += LastLines();
    return true;
}

bool PingEngine::EchoOnce() {
    IcmpEcho::Reply reply;
    const int replies = Platform::Icmp().Send(EchoRequest(), reply);
    return ApplyEcho(replies, reply);
}

void PingEngine::StopPing() {
    running_ = false;
    ticks = 0;
}

QString PingEngine::TxText() const {
    return QLatin1String("Tx: ") + QString::number(int(shown.tx));
}

QString PingEngine::RxText() const {
    return QLatin1String("Rx: ") + QString::number(int(shown.rx));
}

QString PingEngine::LostText() const {
    return QLatin1String("Lost: ") + QString::number(int(shown.lost));
}

QString PingEngine::MinText() const {
    return QLatin1String("Min: ") + QString::number(int(shown.min));
}

QString PingEngine::MaxText() const {
    return QLatin1String("Max: ") + QString::number(int(shown.max));
}

QString PingEngine::AvgText() const {
    return QLatin1String("Avg: ") + QString::number(int(shown.avg));
}

QString PingEngine::StatisticsLine() const {
    return QStringList({TxText(), RxText(), LostText(), MinText(), MaxText(), AvgText()}).join(' ');
}
