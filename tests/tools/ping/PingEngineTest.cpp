#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "IcmpStatusText.h"
#include "PingEngine.h"
#include "PingTarget.h"
#include "PingText.h"
#include "ScopedPlatform.h"

namespace {

const uint32_t kHost = inet_addr("198.51.100.20");
const uint32_t kRouter = inet_addr("198.51.100.1");

IcmpEcho::Reply Echo(uint32_t ms, uint8_t ttl = 64, uint16_t size = 32) {
    IcmpEcho::Reply r;
    r.source = kHost;
    r.status = IcmpEcho::kSuccess;
    r.roundTripMs = ms;
    r.ttl = ttl;
    r.dataSize = size;
    return r;
}

IcmpEcho::Reply Unreachable() {
    IcmpEcho::Reply r;
    r.source = kRouter;
    r.status = IcmpEcho::kDestHostUnreachable;
    return r;
}

IcmpEcho::Reply TimedOut() {
    return IcmpEcho::Reply{};
}

struct PingEngineTest : ::testing::Test {
    // Ticks until the engine stops or `limit` echoes went out.
    int Run(int limit = 1000) {
        int echoes = 0;
        while (echoes < limit && engine.TimerTick() == PingEngine::Tick::Echo) {
            engine.EchoOnce();
            ++echoes;
        }
        return echoes;
    }

    ScopedPlatform platform;
    PingEngine engine;
};

}  // namespace

TEST_F(PingEngineTest, CountFourSendsExactlyFourRequestsThenStops) {
    platform.icmp.replies = {Echo(5), Echo(7), Echo(3), Echo(9)};
    engine.Begin({.sizeIndex = 0, .timeoutSeconds = 1, .count = 4, .loop = false}, kHost);
    EXPECT_EQ(Run(), 4);
    EXPECT_EQ(platform.icmp.requests.size(), 4u);
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(engine.ticks, 0u);
    EXPECT_EQ(engine.Output(),
              "Reply from 198.51.100.20: bytes=32 time=5ms TTL=64\r\n"
              "Reply from 198.51.100.20: bytes=32 time=7ms TTL=64\r\n"
              "Reply from 198.51.100.20: bytes=32 time=3ms TTL=64\r\n"
              "Reply from 198.51.100.20: bytes=32 time=9ms TTL=64\r\n");
    EXPECT_EQ(PingText::StatisticsLine(engine.shown), "Tx: 4 Rx: 4 Lost: 0 Min: 3 Max: 9 Avg: 6");
}

TEST_F(PingEngineTest, UnreachableAndTimedOutRequestsCountAsLost) {
    platform.icmp.replies = {Unreachable(), TimedOut(), Echo(4, 128, 64)};
    engine.Begin({.sizeIndex = 1, .count = 3}, kHost);
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(engine.Output(),
              "Reply from 198.51.100.1:Destination Host Unreachable.\r\n"
              "Request timed out.\r\n"
              "Reply from 198.51.100.20: bytes=64 time=4ms TTL=128\r\n");
    EXPECT_EQ(engine.tx, 3u);
    EXPECT_EQ(engine.rx, 1u);
    EXPECT_EQ(engine.lost, 2u);
    EXPECT_EQ(PingText::StatisticsLine(engine.shown), "Tx: 3 Rx: 1 Lost: 2 Min: 4 Max: 4 Avg: 4");
}

TEST_F(PingEngineTest, ZeroRoundTripPrintsUnderTenAndMinFollowsWithTheNextTimedReply) {
    platform.icmp.replies = {Echo(8), Echo(0), Echo(6)};
    engine.Begin({.count = 3}, kHost);
    engine.TimerTick();
    engine.EchoOnce();
    EXPECT_EQ(PingText::AvgText(engine.shown), "Avg: 8");
    engine.TimerTick();
    engine.EchoOnce();
    EXPECT_TRUE(engine.Output().endsWith("Reply from 198.51.100.20: bytes=32 time<10ms TTL=64\r\n"));
    EXPECT_EQ(engine.minRtt, 0u);
    EXPECT_EQ(PingText::MinText(engine.shown), "Min: 8");  // unchanged until the next timed reply
    EXPECT_EQ(PingText::AvgText(engine.shown), "Avg: 8");  // unchanged, though rx went up
    EXPECT_EQ(PingText::RxText(engine.shown), "Rx: 2");
    engine.TimerTick();
    engine.EchoOnce();
    EXPECT_EQ(PingText::MinText(engine.shown), "Min: 0");
    EXPECT_EQ(PingText::MaxText(engine.shown), "Max: 8");
    EXPECT_EQ(PingText::AvgText(engine.shown), "Avg: 4");  // (8 + 6) / 3 replies
}

// Each reply line at the ends of its fields, against the printf formats the page's lines
// are defined by.
TEST_F(PingEngineTest, ReplyLinesMatchTheirPrintfFormatsAtTheEndsOfEachField) {
    struct Case {
        const char* source;
        uint32_t ms;
        uint8_t ttl;
        uint16_t size;
    };
    const Case cases[] = {
        {"0.0.0.0", 1, 0, 0},
        {"255.255.255.255", 4294967295u, 255, 65535},
        {"10.0.100.9", 10, 1, 1024},
        {"203.0.113.250", 999, 64, 32},
    };
    for (const Case& c : cases) {
        IcmpEcho::Reply r = Echo(c.ms, c.ttl, c.size);
        r.source = inet_addr(c.source);
        platform.icmp.Script({r});
        engine.Begin({.count = 1}, kHost);
        Run();
        char expected[128];
        std::snprintf(expected, sizeof expected, "Reply from %s: bytes=%d time=%lums TTL=%u\r\n", c.source, int(c.size),
                      static_cast<unsigned long>(c.ms), unsigned(c.ttl));
        EXPECT_EQ(engine.Output(), QString::fromLatin1(expected)) << c.source;
        EXPECT_EQ(engine.LastLines(), QLatin1String(expected)) << c.source;
    }
}

TEST_F(PingEngineTest, OutputIsClearedAfterEvery49RequestsButCountersGoOn) {
    engine.Begin({.loop = true}, kHost);
    EXPECT_EQ(Run(49), 49);
    EXPECT_EQ(engine.Output().count("Request timed out.\r\n"), 49);
    platform.icmp.replies.assign(60, Echo(2));
    ASSERT_EQ(engine.TimerTick(), PingEngine::Tick::Echo);
    EXPECT_TRUE(engine.Output().isEmpty());
    engine.EchoOnce();
    EXPECT_EQ(engine.Output(), "Reply from 198.51.100.20: bytes=32 time=2ms TTL=64\r\n");
    EXPECT_EQ(engine.tx, 50u);
    EXPECT_EQ(engine.lost, 49u);
    EXPECT_EQ(PingText::TxText(engine.shown), "Tx: 50");
    EXPECT_TRUE(engine.Running());
}

TEST_F(PingEngineTest, CountersWrapAt999999) {
    platform.icmp.replies = {Echo(3)};
    engine.Begin({.loop = true}, kHost);
    engine.tx = 999999;
    engine.rx = 5;
    engine.lost = 7;
    engine.maxRtt = 90;
    engine.sumRtt = 400;
    engine.minRtt = 1;
    ASSERT_EQ(engine.TimerTick(), PingEngine::Tick::Echo);
    EXPECT_EQ(engine.tx, 0u);
    EXPECT_EQ(engine.rx, 0u);
    EXPECT_EQ(engine.lost, 0u);
    EXPECT_EQ(engine.maxRtt, 0u);
    EXPECT_EQ(engine.sumRtt, 0u);
    EXPECT_EQ(engine.minRtt, 999999u);
    engine.EchoOnce();
    EXPECT_EQ(PingText::StatisticsLine(engine.shown), "Tx: 1 Rx: 1 Lost: 0 Min: 3 Max: 3 Avg: 3");
}

TEST_F(PingEngineTest, SwitchingToCountDuringALoopEndsAtTheCount) {
    engine.Begin({.count = 2, .loop = true}, kHost);
    EXPECT_EQ(Run(5), 5);
    engine.SetLoop(false);  // already past the count: the next tick ends the run
    EXPECT_EQ(engine.TimerTick(), PingEngine::Tick::Stopped);
    EXPECT_FALSE(engine.Running());
}

TEST_F(PingEngineTest, EchoRequestFollowsTheSelectedSize) {
    struct Case {
        int sizeIndex;
        size_t size;
        size_t replyBuffer;
    };
    for (const Case c : {Case{0, 32, 8184}, Case{1, 64, 65595}, Case{5, 1024, 65595}}) {
        engine.Begin({.sizeIndex = c.sizeIndex, .timeoutSeconds = 3}, kHost);
        const IcmpEcho::Request r = engine.EchoRequest();
        EXPECT_EQ(r.destination, kHost);
        ASSERT_EQ(r.payload.size(), c.size);
        EXPECT_EQ(r.replyBufferSize, c.replyBuffer);
        EXPECT_EQ(r.ttl, 32);
        EXPECT_EQ(r.tos, 0);
        EXPECT_EQ(r.timeoutMs, 3000u);
        EXPECT_EQ(r.payload[0], 'a');
        EXPECT_EQ(r.payload[22], 'w');
        EXPECT_EQ(r.payload[23], 'a');
    }
}

// A refused socket means no request can ever go out: one message ends the run. A
// request refused on its way out (a broadcast, a firewall rule) is only that echo lost,
// whenever in the run it happens.
TEST_F(PingEngineTest, RefusedSocketEndsTheRunButARefusedRequestIsOnlyLost) {
    struct Case {
        int error;
        bool socketRefused;
        bool endsRun;
    } cases[] = {
        {EPERM, true, true},
        {EACCES, true, true},
        {EPERM, false, false},
        {EACCES, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + (c.socketRefused ? " socket" : " request"));
        IcmpEcho::Reply refused;
        refused.status = IcmpEcho::kGeneralFailure;
        refused.systemError = Error::System(c.error);
        refused.socketRefused = c.socketRefused;
        platform.icmp.Script({refused, Echo(5), refused, Echo(6)});
        engine.Begin({.count = 4}, kHost);
        if (c.endsRun) {
            EXPECT_EQ(Run(), 1);
            EXPECT_TRUE(engine.IcmpRefused());
            EXPECT_TRUE(engine.Output().isEmpty());
            EXPECT_EQ(engine.tx, 0u);
        } else {
            EXPECT_EQ(Run(), 4);
            EXPECT_FALSE(engine.IcmpRefused());
            EXPECT_EQ(engine.Output(),
                      "Request timed out.\r\n"
                      "Reply from 198.51.100.20: bytes=32 time=5ms TTL=64\r\n"
                      "Request timed out.\r\n"
                      "Reply from 198.51.100.20: bytes=32 time=6ms TTL=64\r\n");
            EXPECT_EQ(PingText::StatisticsLine(engine.shown), "Tx: 4 Rx: 2 Lost: 2 Min: 5 Max: 6 Avg: 5");
        }
        EXPECT_FALSE(engine.Running());
    }
}

TEST(IcmpStatusText, KnownCodesAndTheRest) {
    EXPECT_EQ(IcmpStatusText(0), "succeeded");
    EXPECT_EQ(IcmpStatusText(11003), "host unreachable");
    EXPECT_EQ(IcmpStatusText(11010), "request timeout");
    EXPECT_EQ(IcmpStatusText(11013), "ttl expired expired before reaching host");
    EXPECT_EQ(IcmpStatusText(11018), "IP address is invalid");
    EXPECT_EQ(IcmpStatusText(11019), "unknown error");
    EXPECT_EQ(IcmpStatusText(11050), "unknown error");
}

TEST(PingTarget, AddressesWithoutLookups) {
    ScopedPlatform platform;
    // Without resolution nothing is sent: no probe, no ARP request.
    PingTarget t = PingTarget::Resolve("198.51.100.20", false);
    EXPECT_EQ(t.outcome, PingTarget::Outcome::Resolved);
    EXPECT_EQ(t.address, kHost);
    EXPECT_TRUE(t.nameText.isEmpty() && t.macText.isEmpty() && t.vendorText.isEmpty());
    EXPECT_TRUE(platform.icmp.requests.empty());
    EXPECT_TRUE(platform.arp.calls.empty());

    // A host that does not answer the probe gets no further look-ups.
    platform.arp.macs[kHost] = {0x00, 0x00, 0x0C, 1, 2, 3};
    t = PingTarget::Resolve("198.51.100.20", true);
    EXPECT_EQ(platform.icmp.requests.size(), 1u);
    EXPECT_TRUE(platform.icmp.requests[0].payload.empty());
    EXPECT_EQ(platform.icmp.requests[0].timeoutMs, 1000u);
    EXPECT_TRUE(platform.arp.calls.empty());
    EXPECT_TRUE(t.macText.isEmpty());

    EXPECT_EQ(PingTarget::Resolve("", true).outcome, PingTarget::Outcome::EmptyAddress);
    // Dotted-looking text that names no address is not pinged as the broadcast address.
    EXPECT_EQ(PingTarget::Resolve("10.20.30.", false).outcome, PingTarget::Outcome::CannotResolve);
    // A name from the hosts file shows its dotted address.
    t = PingTarget::Resolve("localhost", false);
    EXPECT_EQ(t.outcome, PingTarget::Outcome::Resolved);
    EXPECT_EQ(t.nameText, "127.0.0.1");
}
