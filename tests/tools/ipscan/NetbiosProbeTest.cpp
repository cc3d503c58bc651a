#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "NameServers.h"
#include "NbtNodeStatus.h"
#include "NetbiosProbe.h"

namespace {

// 127.0.0.n, network byte order.
uint32_t Loopback(int n) {
    return NameServers::Loopback(n).back();
}

// 127.0.0.first to 127.0.0.last, walked from 127.0.0.start.
IpRange Range(int first, int last, int start) {
    IpRange range = IpRange::FromAdapter(ntohl(Loopback(start)), 0xFFFFFFFF);
    EXPECT_TRUE(range.SetFromTexts(QString("127.0.0.%1").arg(first), QString("127.0.0.%1").arg(last)));
    return range;
}

int OpenDescriptors() {
    return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QTest::qWait(10);
    }
    return done();
}

using Answer = NameServers::Answer;

// The probe pointed at the servers' port, with its signals recorded.
struct ProbeUnderTest {
    explicit ProbeUnderTest(const NameServers& servers) { probe.SetDestinationPort(servers.Port()); }

    bool Begin(const IpRange& range, int timeoutSeconds) {
        ScanProbe::Request request;
        request.range = range;
        request.timeoutSeconds = timeoutSeconds;
        clock.start();
        return probe.Begin(request);
    }
    // The finish, within `ms`; the probe's threads have ended then, or soon after.
    bool AwaitFinish(int ms) {
        return finished.wait(ms) && WaitUntil([this] { return !probe.Running(); }, 1000);
    }
    std::map<uint32_t, ScanFinding> Findings() const {
        std::map<uint32_t, ScanFinding> byAddress;
        for (const QList<QVariant>& signal : found) {
            const ScanFinding f = signal[0].value<ScanFinding>();
            EXPECT_FALSE(byAddress.count(f.address)) << "reported twice";
            byAddress[f.address] = f;
        }
        return byAddress;
    }

    NetbiosProbe probe;
    QSignalSpy found{&probe, &ScanProbe::Found};
    QSignalSpy finished{&probe, &ScanProbe::Finished};
    QElapsedTimer clock;
};

void ExpectRequest(const NameServers::Query& q) {
    EXPECT_EQ(q.bytes, BuildNodeStatusRequest(q.Id()));
}

TEST(NetbiosProbe, EachAnswerEndsItsQueryAtOnceAndOnlyDatagramsWithBytesAreReported) {
    struct Case {
        Answer answer;
        bool reported;
        const char* name;
        const char* group;
    };
    const Case cases[] = {
        {Answer::Names, true, "PC1", "WORKGROUP"},
        // The host is there even when its answer makes no sense: reported without names.
        {Answer::WrongId, true, "", ""},
        {Answer::NotAPacket, true, "", ""},
        {Answer::Empty, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        NameServers servers(NameServers::Loopback(1), 0, c.answer);
        ProbeUnderTest t(servers);
        ASSERT_TRUE(t.Begin(Range(1, 1, 1), 2));
        ASSERT_TRUE(t.AwaitFinish(5000));
        EXPECT_LT(t.clock.elapsed(), 1000) << "an answered query waited for its timeout";
        EXPECT_EQ(t.probe.Progress(), 100);

        const std::vector<NameServers::Query> queries = servers.Queries();
        ASSERT_EQ(queries.size(), 1u);
        EXPECT_EQ(queries[0].address, Loopback(1));
        ExpectRequest(queries[0]);

        QTest::qWait(50);  // nothing more comes
        EXPECT_EQ(t.finished.count(), 1);
        const std::map<uint32_t, ScanFinding> findings = t.Findings();
        ASSERT_EQ(findings.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            const ScanFinding& f = findings.begin()->second;
            EXPECT_EQ(f.address, Loopback(1));
            EXPECT_EQ(f.name, c.name);
            EXPECT_EQ(f.group, c.group);
            EXPECT_FALSE(f.HasMac());
        }
    }
}

TEST(NetbiosProbe, SilentHostIsAskedThreeTimesMoreInTheSecondHalfAndDroppedAfterTheTimeout) {
    NameServers servers(NameServers::Loopback(1), 0, Answer::Silent);
    ProbeUnderTest t(servers);
    ASSERT_TRUE(t.Begin(Range(1, 1, 1), 2));
    ASSERT_TRUE(t.AwaitFinish(6000));
    EXPECT_GE(t.clock.elapsed(), 2000);
    EXPECT_LT(t.clock.elapsed(), 3000);

    const std::vector<NameServers::Query> queries = servers.Queries();
    ASSERT_EQ(queries.size(), 4u);
    for (size_t i = 0; i < queries.size(); ++i) {
        ExpectRequest(queries[i]);
        if (i > 0) {
            // From the receiver's first look, which comes after the first send.
            EXPECT_GE(queries[i].atMs - queries[0].atMs, 1000.0) << i;
            EXPECT_LT(queries[i].atMs - queries[0].atMs, 2000.0) << i;
        }
    }
    EXPECT_EQ(t.found.count(), 0);
    EXPECT_EQ(t.finished.count(), 1);
}

// The port's refusal (ICMP) reaches the connected socket: no waiting out the timeout.
TEST(NetbiosProbe, ClosedPortEndsItsQueryAtOnce) {
    NameServers servers(NameServers::Loopback(1), 0, Answer::Silent);
    ProbeUnderTest t(servers);
    ASSERT_TRUE(t.Begin(Range(2, 2, 2), 10));  // 127.0.0.2: nobody on the port
    ASSERT_TRUE(t.AwaitFinish(15000));
    EXPECT_LT(t.clock.elapsed(), 5000) << "the 10 s timeout was waited out";
    EXPECT_EQ(t.found.count(), 0);
    EXPECT_EQ(t.finished.count(), 1);
    EXPECT_TRUE(servers.Queries().empty());
}

TEST(NetbiosProbe, WalkStartsAtTheStartFansOutFiveMillisecondsApartAndEndsAtFullProgress) {
    NameServers servers(NameServers::Loopback(8), 0, Answer::Names);
    ProbeUnderTest t(servers);
    EXPECT_EQ(t.probe.Progress(), 0);
    ASSERT_TRUE(t.Begin(Range(1, 8, 4), 2));
    ASSERT_TRUE(t.AwaitFinish(5000));
    EXPECT_EQ(t.probe.Progress(), 100);
    EXPECT_EQ(t.finished.count(), 1);

    const std::vector<NameServers::Query> queries = servers.Queries();
    std::vector<uint32_t> order;
    for (size_t i = 0; i < queries.size(); ++i) {
        order.push_back(queries[i].address);
        if (i > 0) {
            EXPECT_GE(queries[i].atMs - queries[i - 1].atMs, 4.5) << i;
        }
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{Loopback(4), Loopback(5), Loopback(3), Loopback(6), Loopback(2),
                                            Loopback(7), Loopback(1), Loopback(8)}));
    const std::map<uint32_t, ScanFinding> findings = t.Findings();
    ASSERT_EQ(findings.size(), 8u);
    for (const auto& [address, f] : findings) {
        EXPECT_EQ(f.name, "PC1");
        EXPECT_EQ(f.group, "WORKGROUP");
    }
}

TEST(NetbiosProbe, EndStopsBothThreadsAtOnceClosesEverySocketAndReportsNothingMore) {
    struct Case {
        const char* moment;
        int afterMs;
    };
    // 40 addresses take the sender some 200 ms; after that the receiver polls them.
    const Case cases[] = {{"while the sender walks", 60}, {"while the receiver polls", 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        NameServers servers(NameServers::Loopback(40), 0, Answer::Silent);
        ProbeUnderTest t(servers);
        const int before = OpenDescriptors();
        ASSERT_TRUE(t.Begin(Range(1, 40, 20), 10));
        QTest::qWait(c.afterMs);
        ASSERT_TRUE(t.probe.Running());
        EXPECT_GT(OpenDescriptors(), before);
        const size_t asked = servers.Queries().size();
        EXPECT_GT(asked, 0u);

        QElapsedTimer stop;
        stop.start();
        t.probe.End();
        EXPECT_LT(stop.elapsed(), 500);
        EXPECT_FALSE(t.probe.Running());
        EXPECT_FALSE(t.probe.ReceiverRunning());
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_EQ(t.probe.Progress(), 0);

        QTest::qWait(100);
        EXPECT_LE(servers.Queries().size(), asked + 1) << "queries went on after End";
        EXPECT_EQ(t.finished.count(), 0);
        EXPECT_EQ(t.found.count(), 0);
    }
}

// With descriptors short the probe keeps fewer queries in flight; no address is skipped.
TEST(NetbiosProbe, OutOfDescriptorsEveryAddressIsStillAsked) {
    NameServers servers(NameServers::Loopback(24), 0, Answer::Names);
    ProbeUnderTest t(servers);
    // The sanitizers' checks may need a pipe the first time they meet a type; a run with
    // descriptors to spare meets every type of the run below first.
    ASSERT_TRUE(t.Begin(Range(1, 1, 1), 2));
    ASSERT_TRUE(t.AwaitFinish(5000));
    t.found.clear();
    t.finished.clear();
    const size_t warmUp = servers.Queries().size();

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Room for three sockets: new descriptors take the lowest free numbers, and none at
    // or above the limit.
    int limit = 0;
    for (int free = 0; free < 3; ++limit) {
        if (fcntl(limit, F_GETFD) < 0) {
            ++free;
        }
    }
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(limit);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool began = t.Begin(Range(1, 24, 1), 2);
    // Nothing here asks for descriptors until every address has been asked.
    for (int waited = 0; began && servers.Queries().size() < warmUp + 24 && waited < 10000; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(began);

    ASSERT_TRUE(t.AwaitFinish(10000));
    const std::vector<NameServers::Query> queries = servers.Queries();
    std::set<uint32_t> asked;
    for (size_t i = warmUp; i < queries.size(); ++i) {
        asked.insert(queries[i].address);
    }
    EXPECT_EQ(asked.size(), 24u);
    EXPECT_EQ(t.Findings().size(), 24u);
    EXPECT_EQ(t.finished.count(), 1);
}

}  // namespace
