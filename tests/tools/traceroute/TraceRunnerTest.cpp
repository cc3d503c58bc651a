/*
 * Runs TraceRunner end to end on the fake ICMP and resolver from ScopedPlatform, with two
 * LoopbackServers answering as the whois and location services. Each Progress signal is recorded
 * as a (code, hop) pair in `reports`, and the tests check the order and counts of those reports as
 * well as the hop data the engine keeps. They also check each probe request, the limits of a
 * trace, a refused ICMP socket, and that Stop returns within TraceRunner::kStopGraceMs with no
 * report after it.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>

#include "CIpLocator.h"
#include "CWhoisClient.h"
#include "LoopbackServer.h"
#include "ScopedPlatform.h"
#include "TraceReplies.h"
#include "TraceRunner.h"

namespace {

using Clock = std::chrono::steady_clock;

// kRouter1 holds the same address as kRouter. The fake resolver gives it no name, so no whois
// query can come from it.
const uint32_t kRouter1 = inet_addr("203.0.113.1");
const uint32_t kRouter2 = inet_addr("203.0.113.130");

IcmpEcho::Reply Expired(uint32_t router, uint32_t ms) {
    return Answer(router, IcmpEcho::kTtlExpiredTransit, ms);
}

IcmpEcho::Reply Lost() {
    return IcmpEcho::Reply{};
}

struct Report {
    int code;
    int hop;
};

// The runner on fake ICMP and names, with whois and location servers on loopback.
class TraceRunnerTest : public ::testing::Test {
  protected:
    TraceRunnerTest()
        : whois_("\r\n",
                 [](const QByteArray& q) -> QByteArray {
                     return q == "alpha.lab\r\n" ? "Registrant:\r\n  Alpha Routers Ltd\r\n" : "nothing\r\n";
                 }),
          location_("\r\n\r\n", [](const QByteArray& q) -> QByteArray {
              return "HTTP/1.0 200 OK\r\n\r\nCity: " + q.mid(21, q.indexOf(' ', 21) - 21) + "\nCountry: LL\n";
          }) {
        // whois.test resolves to loopback, so the whois connection reaches whois_ on the port
        // given in Servers.
        platform.resolver.addresses["whois.test"] = htonl(INADDR_LOOPBACK);
        platform.resolver.names[kRouter2] = "r2.alpha.lab";
        platform.resolver.names[kTarget] = "target.beta.lab";
        // The caches are cleared on both sides of each test so that a cached answer from one test
        // cannot stand in for a server query in another.
        CWhoisClient::ClearCache();
        CIpLocator::ClearCache();
        QObject::connect(&runner, &TraceRunner::Progress, [this](int code, int hop) {
            reports.push_back({code, hop});
        });
    }
    ~TraceRunnerTest() override {
        // Stop comes first, so no worker is still running while the caches are cleared and the
        // servers and fake platform are destroyed.
        runner.Stop();
        CWhoisClient::ClearCache();
        CIpLocator::ClearCache();
    }

    TraceRunner::Servers Servers() const {
        return {"whois.test", QString("127.0.0.1:%1").arg(location_.Port()), whois_.Port()};
    }

    bool RunToEnd(const TraceEngine::Options& options) {
        // The spy exists before Start, so a Finished emitted early is still caught. The result is
        // false if Start refuses or nothing finishes within 10 s.
        QSignalSpy finished(&runner, &TraceRunner::Finished);
        if (!runner.Start(options, Servers())) {
            return false;
        }
        return finished.wait(10000);
    }

    std::vector<int> Codes(int hop) const {
        std::vector<int> codes;
        for (const Report& r : reports) {
            if (r.hop == hop) {
                codes.push_back(r.code);
            }
        }
        return codes;
    }

    int CountOf(int code) const {
        return int(std::count_if(reports.begin(), reports.end(), [code](const Report& r) { return r.code == code; }));
    }

    ScopedPlatform platform;
    LoopbackServer whois_;
    LoopbackServer location_;
    TraceRunner runner;
    std::vector<Report> reports;
};

TEST_F(TraceRunnerTest, AllFourWorkersAnnotateEveryHopInOrderAndEndOnce) {
    // Hop 1 is kRouter1. Hop 2 is silent and keeps address 0. Hop 3 is kRouter2 with its second
    // probe lost. Hop 4 is the target, whose answers end the trace after 12 probes.
    platform.icmp.Script({Expired(kRouter1, 0), Expired(kRouter1, 1), Expired(kRouter1, 2),  //
                          Lost(), Lost(), Lost(),                                            // a silent hop
                          Expired(kRouter2, 5), Lost(), Expired(kRouter2, 7),                //
                          Answer(kTarget, 0, 9), Answer(kTarget, 0, 10), Answer(kTarget, 0, 11)});
    TraceEngine::Options o;
    o.destination = kTarget;
    o.maxHop = 30;
    o.timeoutSeconds = 2;
    o.hostName = o.whois = o.location = true;
    ASSERT_TRUE(RunToEnd(o));
    EXPECT_FALSE(runner.Busy());

    ASSERT_EQ(CountOf(TraceEngine::kHopMeasured), 4) << "the trace ends where the destination answered";
    EXPECT_EQ(CountOf(TraceEngine::kWorkerFinished), 4);
    EXPECT_EQ(reports.front().code, TraceEngine::kTraceStarted);
    EXPECT_EQ(reports.back().code, TraceEngine::kWorkerFinished);
    // Every hop is measured before its annotations arrive; whois only for the hop whose
    // domain has a registrant.
    const std::vector<std::vector<int>> expected = {{2, 3, 5}, {2, 3, 5}, {2, 3, 4, 5}, {2, 3, 5}};
    for (int hop = 0; hop < 4; ++hop) {
        std::vector<int> codes = Codes(hop);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), TraceEngine::kHopMeasured) << hop;
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, expected[size_t(hop)]) << hop;
    }
    // Engine hops are indexed from 0, so Hop(1) is the silent second hop and Hop(2) is kRouter2.
    const TraceEngine& e = *runner.Engine();
    EXPECT_EQ(e.Hop(1).address, 0u);
    EXPECT_EQ(e.Hop(2).address, kRouter2);
    EXPECT_EQ(e.Hop(2).status[1], uint32_t(IcmpEcho::kRequestTimedOut));
    EXPECT_EQ(e.Hop(2).rtt[2], 7u);
    EXPECT_EQ(e.Hop(2).hostName, "r2.alpha.lab");
    EXPECT_EQ(e.Hop(2).whois, "Alpha Routers Ltd");
    EXPECT_EQ(e.Hop(3).location, "203.0.113.162 LL");
    EXPECT_EQ(e.Hop(1).location, "0.0.0.0 LL") << "a hop without address is asked for all the same";
    // Each probe: TTL of its hop, 64 zero bytes, the time-out in milliseconds.
    const std::vector<IcmpEcho::Request> sent = platform.icmp.Requests();
    ASSERT_EQ(sent.size(), 12u);
    for (size_t k = 0; k < sent.size(); ++k) {
        // Integer division gives probes 0–2 TTL 1 and probes 3–5 TTL 2, and so on up to TTL 4 for
        // the last three.
        EXPECT_EQ(sent[k].ttl, k / 3 + 1);
        EXPECT_EQ(sent[k].payload, std::vector<uint8_t>(64, 0));
        EXPECT_EQ(sent[k].timeoutMs, 2000u);
        EXPECT_EQ(sent[k].destination, kTarget);
    }
    // The names worker asked for every hop, also the one without address.
    EXPECT_EQ(platform.resolver.nameQuestions.size(), 4u);
}

TEST_F(TraceRunnerTest, BoundsOfTheTrace) {
    struct Case {
        const char* what;
        int maxHop;
        std::vector<IcmpEcho::Reply> replies;
        int hops;
        bool frameRows;
    };
    // Each case resets `reports` and the recorded probes first. Even max hop 0 gives exactly one
    // start, one end and one worker end, and with host names off only that one worker reports its
    // end. In the last case hop 1's third probe is lost, so the trace does not stop there and runs
    // on to hop 3.
    const Case cases[] = {
        {"max hop 0 sends nothing", 0, {}, 0, true},
        {"the destination one hop away",
         30,
         {Answer(kTarget, 0, 1), Answer(kTarget, 0, 1), Answer(kTarget, 0, 1)},
         1,
         true},
        {"a destination that never answers runs to max hop", 5, {}, 5, true},
        {"the answer of the third probe decides", 3, {Answer(kTarget, 0, 1), Answer(kTarget, 0, 1), Lost()}, 3, true},
    };
    for (const Case& c : cases) {
        reports.clear();
        platform.icmp.Script(c.replies);
        platform.icmp.requests.clear();
        TraceEngine::Options o;
        o.destination = kTarget;
        o.maxHop = c.maxHop;
        o.timeoutSeconds = 1;
        o.hostName = false;
        ASSERT_TRUE(RunToEnd(o)) << c.what;
        EXPECT_EQ(CountOf(TraceEngine::kHopMeasured), c.hops) << c.what;
        EXPECT_EQ(platform.icmp.Requests().size(), size_t(c.hops * 3)) << c.what;
        EXPECT_EQ(CountOf(TraceEngine::kTraceStarted), 1) << c.what;
        EXPECT_EQ(CountOf(TraceEngine::kTraceEnded), 1) << c.what;
        EXPECT_EQ(CountOf(TraceEngine::kWorkerFinished), 1) << c.what;
    }
}

TEST_F(TraceRunnerTest, ARefusedIcmpSocketAddsNoRows) {
    IcmpEcho::Reply refused;
    // socketRefused stands for the ICMP socket failing to open, and the general-failure status
    // comes with it.
    refused.status = IcmpEcho::kGeneralFailure;
    refused.socketRefused = true;
    platform.icmp.Script({refused});
    TraceEngine::Options o;
    o.destination = kTarget;
    ASSERT_TRUE(RunToEnd(o));
    // The start row, posted before the first probe, is taken back; then the trace and
    // host-name workers' ends.
    ASSERT_EQ(CountOf(TraceEngine::kWorkerFinished), 2);
    // There are four reports in all: start, refusal and two worker ends, with kTraceEnded never
    // sent.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].code, TraceEngine::kTraceStarted);
    EXPECT_EQ(reports[1].code, TraceEngine::kIcmpRefused);
    EXPECT_EQ(CountOf(TraceEngine::kTraceEnded), 0);
}

TEST_F(TraceRunnerTest, StopEndsBusyWorkersAtOnceAndNothingComesAfter) {
    // A whois server that sends part of a reply and stalls far beyond the wait.
    LoopbackServer stalled(
        "\r\n", [](const QByteArray&) { return QByteArray("Registrant:\r\n"); }, 60000);
    platform.icmp.Script({Expired(kRouter2, 1), Expired(kRouter2, 1), Expired(kRouter2, 1)});
    TraceEngine::Options o;
    o.destination = kTarget;
    o.maxHop = 3;
    o.hostName = o.whois = o.location = true;
    TraceRunner::Servers servers = Servers();
    servers.whoisPort = stalled.Port();
    ASSERT_TRUE(runner.Start(o, servers));
    // Once the whois worker has connected, 50 ms more lets it settle into reading the stalled
    // reply before Stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.Connections() == 1; }, 5000));
    QTest::qWait(50);
    ASSERT_TRUE(runner.Busy());
    auto start = Clock::now();
    runner.Stop();
    // Stop must return within the grace time. The 300 ms wait below gives any queued Progress a
    // chance to be delivered, and none may come.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(TraceRunner::kStopGraceMs));
    EXPECT_FALSE(runner.Busy());
    const size_t seen = reports.size();
    QTest::qWait(300);
    EXPECT_EQ(reports.size(), seen) << "nothing comes after Stop";

    // A probe waiting out a long time-out, while the look-up workers wait for hops.
    platform.icmp.Silent(true);
    const size_t sent = platform.icmp.Requests().size();
    o.timeoutSeconds = 30;
    o.maxHop = 30;
    ASSERT_TRUE(runner.Start(o, servers));
    // Exactly one new probe means the trace is blocked in that probe's wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.icmp.Requests().size() == sent + 1; }, 5000));
    start = Clock::now();
    runner.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(TraceRunner::kStopGraceMs));
    EXPECT_EQ(platform.icmp.Ended(), 1) << "the probe's wait was cut short";
    EXPECT_FALSE(runner.Busy());
}

}  // namespace
