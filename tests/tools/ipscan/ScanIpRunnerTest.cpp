#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "FakeScanProbe.h"
#include "ScanIpRunner.h"
#include "ScopedPlatform.h"

namespace {

using Kind = ScanProbe::Kind;

// A runner whose four probes are fakes.
class ScanIpRunnerTest : public ::testing::Test {
  protected:
    ScanIpRunnerTest() {
        clock.start();
        for (Kind kind : {Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns}) {
            auto probe = std::make_unique<FakeScanProbe>(kind, &clock);
            probes[size_t(kind)] = probe.get();
            runner.InstallProbe(std::move(probe));
        }
        range = IpRange::FromAdapter(ntohl(inet_addr("198.51.100.20")), 0xFFFFFF80);
    }

    FakeScanProbe& P(Kind kind) { return *probes[size_t(kind)]; }

    static ScanIpRunner::Options Ticked(std::initializer_list<Kind> kinds) {
        ScanIpRunner::Options o;
        for (Kind k : kinds) {
            o.ticked[size_t(k)] = true;
        }
        return o;
    }

    // Starts with no pauses and no timer ticks; every ticked probe has begun on return.
    // Starts the probes without pauses between them and waits until each has begun (a
    // slow run, under a sanitizer, takes more than a few milliseconds for that).
    void StartAll(std::initializer_list<Kind> kinds) {
        runner.SetPacing(0, 1000000);
        std::vector<size_t> before;
        for (Kind k : kinds) {
            before.push_back(P(k).beganAt.size());
        }
        ASSERT_TRUE(runner.StartScan(range, inet_addr("198.51.100.20"), Ticked(kinds)));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                size_t i = 0;
                for (Kind k : kinds) {
                    if (P(k).beganAt.size() == before[i++]) {
                        return false;
                    }
                }
                return true;
            },
            10000));
    }

    ScopedPlatform platform;
    QElapsedTimer clock;
    ScanIpRunner runner;
    std::array<FakeScanProbe*, ScanProbe::kKinds> probes{};
    IpRange range;
};

TEST_F(ScanIpRunnerTest, ProbesStartInOrderAPauseApartAndSkippedOnesTakeTheirPauseAlong) {
    runner.SetPacing(100, 1000000);
    ASSERT_TRUE(
        runner.StartScan(range, inet_addr("198.51.100.20"), Ticked({Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns})));
    EXPECT_EQ(P(Kind::Netbios).beganAt.size(), 1u);  // the first one at once
    EXPECT_TRUE(P(Kind::Arp).beganAt.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !P(Kind::Dns).beganAt.empty(); }, 10000));
    const qint64 n = P(Kind::Netbios).beganAt.at(0), a = P(Kind::Arp).beganAt.at(0), t = P(Kind::Tcp).beganAt.at(0),
                 d = P(Kind::Dns).beganAt.at(0);
    EXPECT_GE(a - n, 95);
    EXPECT_GE(t - a, 95);
    EXPECT_GE(d - t, 95);
    EXPECT_EQ(P(Kind::Arp).request.source, inet_addr("198.51.100.20"));
    EXPECT_EQ(P(Kind::Arp).request.threads, 1);
    EXPECT_EQ(P(Kind::Dns).request.threads, 1);
    EXPECT_EQ(P(Kind::Dns).request.range.First(), range.First());
    runner.StopScan();

    // Without NetBIOS and TCP: ARP at once, DNS one pause later, not two. The pause is
    // long, so that a loaded machine's delays stay well below a second pause.
    for (FakeScanProbe* p : probes) {
        p->beganAt.clear();
    }
    runner.SetPacing(1000, 1000000);
    ASSERT_TRUE(runner.StartScan(range, inet_addr("198.51.100.20"), Ticked({Kind::Arp, Kind::Dns})));
    ASSERT_EQ(P(Kind::Arp).beganAt.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !P(Kind::Dns).beganAt.empty(); }, 10000));
    EXPECT_TRUE(P(Kind::Netbios).beganAt.empty());
    EXPECT_TRUE(P(Kind::Tcp).beganAt.empty());
    const qint64 gap = P(Kind::Dns).beganAt.at(0) - P(Kind::Arp).beganAt.at(0);
    EXPECT_GE(gap, 995);
    EXPECT_LT(gap, 1995);
}

TEST_F(ScanIpRunnerTest, ArpAndDnsGrowOnlyOnceTheTrafficBeforeThemIsOver) {
    struct Step {
        bool netbiosReceiving;
        bool arpRunning;
        bool tcpReceiving;
        int arpThreads;  // after the tick
        int dnsThreads;
    };
    const std::vector<std::vector<Step>> runs = {
        {
            {true, true, true, 1, 1},      // NetBIOS answers still come: nothing grows
            {false, true, true, 10, 1},    // ARP grows; DNS waits for ARP
            {false, true, true, 10, 1},    // ARP grows once
            {false, false, true, 10, 10},  // DNS to 10; TCP still receives
            {false, false, false, 10, 20},
            {false, false, false, 10, 20},
        },
        {
            // Everything before DNS over at the first tick: 1, then 10, then 20 at once.
            {false, false, false, 10, 20},
        },
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        // The second run without the idle lock (the desktop refuses it): it grows the same.
        platform.shell.refuse = r == 1;
        StartAll({Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns});
        const int awakeBefore = platform.shell.keepAwakeCalls;
        for (size_t s = 0; s < runs[r].size(); ++s) {
            const Step& step = runs[r][s];
            P(Kind::Netbios).receiving = step.netbiosReceiving;
            P(Kind::Arp).running = step.arpRunning;
            P(Kind::Tcp).receiving = step.tcpReceiving;
            runner.Tick();
            EXPECT_EQ(P(Kind::Arp).threads, step.arpThreads) << "step " << s;
            EXPECT_EQ(P(Kind::Dns).threads, step.dnsThreads) << "step " << s;
        }
        EXPECT_EQ(platform.shell.keepAwakeCalls - awakeBefore, int(runs[r].size()));
        runner.StopScan();
    }
}

TEST_F(ScanIpRunnerTest, FindingsJumpTheQueuesOfTheOtherProbes) {
    struct Case {
        Kind from;
        bool othersRunning;
        bool arpPrioritised;
        bool tcpPrioritised;
        bool dnsPrioritised;
        bool dnsMarked;
        bool nameless = false;  // a NetBIOS answer that did not decode
    };
    const Case cases[] = {
        {Kind::Netbios, true, true, true, false, true},         // the name is known: DNS skips it
        {Kind::Netbios, true, true, true, false, false, true},  // no name: DNS still asks
        {Kind::Netbios, false, false, false, false, false},    {Kind::Arp, true, false, true, true, false},
        {Kind::Arp, false, false, true, false, false},  // TCP gets it whenever it takes part
        {Kind::Dns, true, false, false, false, false},         {Kind::Tcp, true, true, false, false, false},
        {Kind::Tcp, false, false, false, false, false},
    };
    const uint32_t host = inet_addr("198.51.100.33");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.from) * 100 + c.othersRunning * 10 + c.nameless);
        StartAll({Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns});
        for (FakeScanProbe* p : probes) {
            p->running = p->receiving = c.othersRunning;
            p->prioritised.clear();
            p->marked.clear();
        }
        QSignalSpy found(&runner, &ScanIpRunner::Found);
        QSignalSpy ports(&runner, &ScanIpRunner::OpenPort);
        if (c.from == Kind::Tcp) {
            P(Kind::Tcp).ReportPort(host, 80);
            EXPECT_EQ(ports.count(), 1);
        } else {
            ScanFinding f;
            f.address = host;
            f.name = c.nameless ? "" : "host33";
            P(c.from).Report(f);
            ASSERT_EQ(found.count(), 1);
            EXPECT_EQ(found[0][0].value<ScanFinding>().name, f.name);
        }
        const auto has = [&](Kind k) { return P(k).prioritised == std::vector<uint32_t>{host}; };
        EXPECT_EQ(has(Kind::Arp), c.arpPrioritised);
        EXPECT_EQ(has(Kind::Tcp), c.tcpPrioritised);
        EXPECT_EQ(has(Kind::Dns), c.dnsPrioritised);
        EXPECT_EQ(P(Kind::Dns).marked == std::vector<uint32_t>{host}, c.dnsMarked);
        EXPECT_TRUE(P(Kind::Netbios).prioritised.empty());
        runner.StopScan();
    }
}

TEST_F(ScanIpRunnerTest, ScanEndsOnceEveryStartedProbeHasFinished) {
    QSignalSpy stopped(&runner, &ScanIpRunner::Stopped);
    QSignalSpy progress(&runner, &ScanIpRunner::ProgressChanged);
    // A long pause: ARP finishes before DNS has started, which must not end the scan.
    runner.SetPacing(200, 1000000);
    ASSERT_TRUE(runner.StartScan(range, inet_addr("198.51.100.20"), Ticked({Kind::Arp, Kind::Dns})));
    runner.Tick();
    EXPECT_EQ(progress.last()[0].toInt(), 1);  // a scan under way never shows 0
    P(Kind::Arp).Finish();
    runner.Tick();
    EXPECT_EQ(stopped.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !P(Kind::Dns).beganAt.empty(); }, 10000));
    ASSERT_EQ(P(Kind::Dns).beganAt.size(), 1u);
    runner.Tick();
    EXPECT_EQ(stopped.count(), 0);
    P(Kind::Dns).progress = 40;
    runner.Tick();
    EXPECT_EQ(progress.last()[0].toInt(), 70);  // (100 + 40) / 2
    runner.Tick();
    EXPECT_EQ(progress.last()[0].toInt(), 70);
    const int shown = int(progress.count());
    runner.Tick();
    EXPECT_EQ(progress.count(), shown);  // only changes are shown
    P(Kind::Dns).Finish();
    runner.Tick();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(runner.Scanning());
    EXPECT_GE(P(Kind::Arp).ends, 1);
    EXPECT_GE(P(Kind::Dns).ends, 1);

    // A probe that cannot start counts as finished and done.
    progress.clear();
    P(Kind::Arp).beginWorks = false;
    StartAll({Kind::Arp, Kind::Dns});
    runner.Tick();
    EXPECT_EQ(progress.last()[0].toInt(), 50);
    EXPECT_EQ(stopped.count(), 1);
    P(Kind::Dns).Finish();
    runner.Tick();
    EXPECT_EQ(stopped.count(), 2);
}

TEST_F(ScanIpRunnerTest, ARunnerHasEveryProbeAndNothingStartsWithoutATickedOne) {
    ScanIpRunner plain;
    for (Kind kind : {Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns}) {
        ASSERT_NE(plain.Probe(kind), nullptr);
        EXPECT_EQ(plain.Probe(kind)->ProbeKind(), kind);
    }
    EXPECT_FALSE(runner.StartScan(range, inet_addr("198.51.100.20"), Ticked({})));
    EXPECT_FALSE(runner.Scanning());
}

}  // namespace
