#include "PingEngine.h"

#include <algorithm>
#include <cerrno>

#include "Platform.h"

void PingEngine::Begin(const Options& options, uint32_t target) {
    options_ = options;
    options_.sizeIndex = std::clamp(options.sizeIndex, 0, kSizeCount - 1);
    target_ = target;
    output_.clear();
    lastLineSize_ = 0;
    icmpRefused_ = false;
    tx = rx = lost = 0;
    shown.lost = 0;
    minRtt = kMinRttStart;
    maxRtt = sumRtt = 0;
    ticks = 0;
    running_ = true;

    request_ = RequestFor(options_, target);
}

IcmpEcho::Request PingEngine::RequestFor(const Options& options, uint32_t target) {
    IcmpEcho::Request request;
    request.destination = target;
    const int size = SizeOf(std::clamp(options.sizeIndex, 0, kSizeCount - 1));
    request.payload.resize(size_t(size));
    for (int i = 0; i < size; ++i) {
        request.payload[size_t(i)] = uint8_t('a' + i % 23);
    }
    request.ttl = 32;
    request.tos = 0;
    request.timeoutMs = options.timeoutSeconds * 1000;
    request.replyBufferSize = size <= 32 ? 8184 : 65595;
    return request;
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
    lastLineSize_ = 0;
    if (replies <= 0 && reply.socketRefused &&
        (reply.systemError == Error::System(EPERM) || reply.systemError == Error::System(EACCES))) {
        // Nothing can be sent at all: say why once instead of a time-out per tick. (One
        // request refused on its way out, by a firewall rule or a route, counts as lost.)
        icmpRefused_ = true;
        StopPing();
        return false;
    }
    lastLineSize_ = PingText::EchoLine(replies, reply, lastLine_);
    shown.tx = ++tx;
    if (replies <= 0 || reply.status != IcmpEcho::kSuccess) {
        shown.lost = ++lost;
    } else {
        shown.rx = ++rx;
        if (const uint32_t rtt = reply.roundTripMs; rtt != 0) {
            shown.max = maxRtt = std::max(maxRtt, rtt);
            shown.min = minRtt = std::min(minRtt, rtt);
            sumRtt += rtt;
            shown.avg = sumRtt / rx;
        } else {
            minRtt = 0;
        }
    }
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
