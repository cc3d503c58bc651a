#include "PingEngine.h"

#include <arpa/inet.h>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include "AddressText.h"
#include "Platform.h"

namespace {

// "Tx: %d" and the like; a counter above INT_MAX shows negative, as "%d" would.
QString Label(QLatin1String name, uint32_t value) {
    return name + QString::number(int(value));
}

}  // namespace

void PingEngine::Begin(const Options& options, uint32_t target) {
    options_ = options;
    options_.sizeIndex = std::clamp(options.sizeIndex, 0, kSizeCount - 1);
    target_ = target;
    output_.clear();
    lastLines_.clear();
    icmpError_.clear();
    tx = rx = lost = 0;
    lostText = "Lost: 0";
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
    if (replies > 0) {
        ++tx;
        txText = Label(QLatin1String("Tx: "), tx);
        QString from;
        FormatAddress(reply.source, from);
        Append(QLatin1String("Reply from ") + from + QLatin1Char(':'));
        if (reply.status != IcmpEcho::kSuccess) {
            Append("Destination Host Unreachable.\r\n");
            ++lost;
            lostText = Label(QLatin1String("Lost: "), lost);
        } else {
            Append(QLatin1String(" bytes=") + QString::number(reply.dataSize) + QLatin1Char(' '));
            ++rx;
            rxText = Label(QLatin1String("Rx: "), rx);
            const uint32_t rtt = reply.roundTripMs;
            if (rtt != 0) {
                Append(QLatin1String("time=") + QString::number(rtt) + QLatin1String("ms "));
                maxRtt = std::max(maxRtt, rtt);
                maxText = Label(QLatin1String("Max: "), maxRtt);
                minRtt = std::min(minRtt, rtt);
                minText = Label(QLatin1String("Min: "), minRtt);
                sumRtt += rtt;
                avgText = Label(QLatin1String("Avg: "), sumRtt / rx);
            } else {
                Append("time<10ms ");
                minRtt = 0;
            }
            Append(QLatin1String("TTL=") + QString::number(reply.ttl) + QLatin1String("\r\n"));
        }
    } else {
        Append("Request timed out.\r\n");
        ++tx;
        txText = Label(QLatin1String("Tx: "), tx);
        ++lost;
        lostText = Label(QLatin1String("Lost: "), lost);
    }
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

QString PingEngine::StatisticsLine() const {
    return QStringList({txText, rxText, lostText, minText, maxText, avgText}).join(' ');
}

void PingEngine::Append(const QString& text) {
    output_ += text;
    lastLines_ += text;
}
