#include "PingEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include "Platform.h"

void PingEngine::Begin(const Options& options, uint32_t target) {
    options_ = options;
    options_.sizeIndex = std::clamp(options.sizeIndex, 0, kSizeCount - 1);
    target_ = target;
    output_.clear();
    lastLines_.clear();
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

bool PingEngine::ApplyEcho(int replies, const IcmpEcho::Reply& reply) {
    lastLines_.clear();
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
    // One line, built in place: this runs once per echo and should cost next to nothing.
    QString& line = lastLines_;
    line.reserve(64);
    if (replies > 0) {
        shown.tx = ++tx;
        char from[INET_ADDRSTRLEN] = {};
        in_addr source{};
        source.s_addr = reply.source;
        inet_ntop(AF_INET, &source, from, sizeof from);
        line += QLatin1String("Reply from ");
        line += QLatin1String(from);
        line += QLatin1Char(':');
        if (reply.status != IcmpEcho::kSuccess) {
            line += QLatin1String("Destination Host Unreachable.\r\n");
            shown.lost = ++lost;
        } else {
            line += QLatin1String(" bytes=");
            line += QString::number(reply.dataSize);
            line += QLatin1Char(' ');
            shown.rx = ++rx;
            const uint32_t rtt = reply.roundTripMs;
            if (rtt != 0) {
                line += QLatin1String("time=");
                line += QString::number(rtt);
                line += QLatin1String("ms ");
                shown.max = maxRtt = std::max(maxRtt, rtt);
                shown.min = minRtt = std::min(minRtt, rtt);
                sumRtt += rtt;
                shown.avg = sumRtt / rx;
            } else {
                line += QLatin1String("time<10ms ");
                minRtt = 0;
            }
            line += QLatin1String("TTL=");
            line += QString::number(reply.ttl);
            line += QLatin1String("\r\n");
        }
    } else {
        line += QLatin1String("Request timed out.\r\n");
        shown.tx = ++tx;
        shown.lost = ++lost;
    }
    output_ += line;
    return true;
}

bool PingEngine::EchoOnce() {
    IcmpEcho::Reply reply;
    int replies = 0;
    if (IcmpEcho* icmp = Platform::Current().icmp) {
        replies = icmp->Send(EchoRequest(), reply);
    } else {
        reply.status = IcmpEcho::kGeneralFailure;
    }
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
