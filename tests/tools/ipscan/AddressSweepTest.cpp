#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "ArpSweep.h"
#include "DnsSweep.h"
#include "ScopedPlatform.h"
#include "StallWatch.h"

namespace {

IpRange Range(const char* own, const char* first, const char* last) {
    IpRange range = IpRange::FromAdapter(ntohl(inet_addr(own)), 0xFFFFFFFF);
    EXPECT_TRUE(range.SetFromTexts(first, last));
    return range;
}

// ARP and reverse names for sweep threads: answers from its tables, counts every question
// per address, each question under a lock, after an optional pause.
class Neighbours : public ArpResolver, public Resolver {
  public:
    Error SendArp(uint32_t destination, uint32_t source, uint8_t mac[6]) override {
        Pause();
        std::lock_guard lock(mutex_);
        ++arpQuestions[destination];
        sources.insert(source);
        auto it = macs.find(destination);
        if (it == macs.end()) {
            return Error::Documented(kErrorBadNetName);
        }
        std::copy(it->second.begin(), it->second.end(), mac);
        return {};
    }
    std::optional<uint32_t> AddressOf(const QString&) override { return std::nullopt; }
    QString NameOf(uint32_t address) override {
        ++begun;
        ++inFlight;
        if (held && address == heldAddress) {
            held->Hold();
        }
        Pause();
        if (slowMs.count(address)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.at(address)));
        }
        std::lock_guard lock(mutex_);
        nameOrder.push_back(address);
        auto it = names.find(address);
        const QString name = it == names.end() ? QString() : it->second;
        --inFlight;
        return name;
    }
    QString LocalHostName() override { return {}; }

    std::mutex& Lock() { return mutex_; }

    int ArpQuestions(const char* dotted) {
        std::lock_guard lock(mutex_);
        return arpQuestions[inet_addr(dotted)];
    }

    std::map<uint32_t, std::array<uint8_t, 6>> macs;
    std::map<uint32_t, QString> names;
    int pauseMs = 0;
    std::map<uint32_t, int> slowMs;  // look-ups that take longer
    // The look-up of this address waits until the test lets it go.
    std::optional<HeldCall> held;
    uint32_t heldAddress = 0;
    std::map<uint32_t, int> arpQuestions;
    std::set<uint32_t> sources;
    std::vector<uint32_t> nameOrder;
    std::atomic<int> begun = 0;     // name look-ups started
    std::atomic<int> inFlight = 0;  // name look-ups not yet returned

  private:
    void Pause() {
        if (pauseMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }
    std::mutex mutex_;
};

class AddressSweepTest : public ::testing::Test {
  protected:
    AddressSweepTest() {
        Platform::Current().arp = &net;
        Platform::Current().resolver = &net;
    }

    // The findings of one whole run, by address; the run must finish by itself.
    std::map<uint32_t, ScanFinding> RunToEnd(AddressSweep& sweep, const ScanProbe::Request& request,
                                             const std::function<void()>& whileRunning = {}) {
        std::map<uint32_t, ScanFinding> found;
        QObject::connect(&sweep, &ScanProbe::Found, &sweep, [&](const ScanFinding& f) {
            EXPECT_EQ(found.count(f.address), 0u) << "reported twice";
            found[f.address] = f;
        });
        QSignalSpy finished(&sweep, &ScanProbe::Finished);
        EXPECT_TRUE(sweep.Begin(request));
        if (whileRunning) {
            whileRunning();
        }
        EXPECT_TRUE(finished.wait(20000));
        // Nothing else may follow: wait for the threads, then for anything they posted.
        QElapsedTimer t;
        t.start();
        while (sweep.Running() && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(sweep.Running());
        EXPECT_EQ(sweep.Progress(), 100);
        QObject::disconnect(&sweep, &ScanProbe::Found, &sweep, nullptr);
        return found;
    }

    ScopedPlatform platform;
    Neighbours net;
};

TEST_F(AddressSweepTest, ArpFindsEachNeighbourOnceAndAsksSilentOnesTwice) {
    const std::array<uint8_t, 6> macA{0x00, 0x0C, 0x29, 0x4C, 0x41, 0x21};
    const std::array<uint8_t, 6> macB{0x08, 0x00, 0x09, 0x4C, 0x41, 0x22};
    net.macs = {{inet_addr("198.51.100.1"), macA},
                {inet_addr("198.51.100.20"), macB},
                {inet_addr("198.51.100.33"), macA},
                {inet_addr("203.0.113.9"), macB}};
    ArpSweep sweep;
    ScanProbe::Request request;
    request.range = Range("198.51.100.20", "198.51.100.1", "198.51.100.40");
    request.source = inet_addr("198.51.100.20");
    request.threads = 10;
    const auto found = RunToEnd(sweep, request, [&] {
        // Known hosts handed over more than once, and one from outside the range: each
        // address is still asked once per run, and the outsider does not stop the finish.
        for (int i = 0; i < 3; ++i) {
            sweep.Prioritise(inet_addr("198.51.100.33"));
        }
        sweep.Prioritise(inet_addr("203.0.113.9"));
    });
    EXPECT_EQ(found.size(), 4u);
    EXPECT_EQ(found.at(inet_addr("198.51.100.1")).mac, macA);
    EXPECT_EQ(found.at(inet_addr("198.51.100.20")).mac, macB);
    EXPECT_EQ(found.at(inet_addr("198.51.100.33")).mac, macA);
    EXPECT_TRUE(found.at(inet_addr("198.51.100.33")).name.isEmpty());
    EXPECT_EQ(sweep.Done(), 40u);
    EXPECT_EQ(net.sources, std::set<uint32_t>{inet_addr("198.51.100.20")});
    for (int host = 1; host <= 40; ++host) {
        const std::string address = "198.51.100." + std::to_string(host);
        const int asked = net.ArpQuestions(address.c_str());
        if (host == 1 || host == 20 || host == 33) {
            EXPECT_EQ(asked, 1) << address;
        } else {
            EXPECT_EQ(asked, 2) << address;  // a request, 200 ms, a second one
        }
    }
    EXPECT_EQ(net.ArpQuestions("198.51.100.41"), 0);
}

TEST_F(AddressSweepTest, ArpAsksAKnownAliveHostASecondPairBeforeGivingUp) {
    ArpSweep sweep;
    ScanProbe::Request request;
    request.range = Range("198.51.100.20", "198.51.100.20", "198.51.100.20");
    request.source = inet_addr("198.51.100.20");
    // The start address comes from the queue, as a host known to be alive.
    RunToEnd(sweep, request);
    EXPECT_EQ(net.ArpQuestions("198.51.100.20"), 4);
}

TEST_F(AddressSweepTest, DnsServesItsQueueFirstAndSkipsWhatIsMarkedSeen) {
    // The one thread waits at the start address until the queue and the seen set are
    // filled.
    net.held.emplace();
    net.heldAddress = inet_addr("198.51.100.20");
    net.names = {{inet_addr("198.51.100.20"), "host1.lab"},
                 {inet_addr("198.51.100.250"), "far.lab"},
                 {inet_addr("198.51.100.5"), "named-but-marked.lab"}};
    DnsSweep sweep;
    ScanProbe::Request request;
    request.range = Range("198.51.100.20", "198.51.100.1", "198.51.100.254");
    const auto found = RunToEnd(sweep, request, [&] {
        sweep.Prioritise(inet_addr("198.51.100.250"));
        sweep.MarkSeen(inet_addr("198.51.100.5"));
        sweep.MarkSeen(inet_addr("198.51.100.5"));  // counted once
        net.held->Release();
    });
    EXPECT_EQ(sweep.Done(), 254u);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(inet_addr("198.51.100.250")).name, "far.lab");
    EXPECT_EQ(found.at(inet_addr("198.51.100.20")).name, "host1.lab");
    // The walk would reach .250 last; from the queue it comes right after the start.
    ASSERT_GE(net.nameOrder.size(), 2u);
    EXPECT_EQ(net.nameOrder[0], inet_addr("198.51.100.20"));
    EXPECT_EQ(net.nameOrder[1], inet_addr("198.51.100.250"));
    EXPECT_EQ(std::count(net.nameOrder.begin(), net.nameOrder.end(), inet_addr("198.51.100.5")), 0);
    EXPECT_EQ(net.nameOrder.size(), 253u);
}

TEST_F(AddressSweepTest, EndStopsEveryThreadAtOnceAndTheNextRunStartsClean) {
    // Long look-ups: ending twenty of them one after another would take four seconds.
    net.pauseMs = 200;
    DnsSweep sweep;
    QSignalSpy finished(&sweep, &ScanProbe::Finished);
    ScanProbe::Request request;
    request.range = Range("198.51.100.20", "198.51.100.1", "198.51.100.254");
    request.threads = 1;
    for (int run = 0; run < 2; ++run) {
        const int begunBefore = net.begun;
        ASSERT_TRUE(sweep.Begin(request));
        sweep.AddThreads(19);
        EXPECT_EQ(sweep.ThreadCount(), 20);
        // Every thread is in a look-up; 254 of them take seconds more.
        ASSERT_TRUE(QTest::qWaitFor([&] { return net.begun - begunBefore >= 20; }, 20000));
        EXPECT_TRUE(sweep.Running());
        QElapsedTimer t;
        t.start();
        sweep.End();
        EXPECT_LT(t.elapsed(), 2000);  // all twenty at once, not one grace (200 ms) after another
        EXPECT_FALSE(sweep.Running());
        EXPECT_EQ(sweep.ThreadCount(), 0);
        EXPECT_EQ(sweep.Progress(), 0);
    }
    // The look-ups the ended threads were in return; nothing of theirs arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return net.inFlight == 0; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    // Each run asked the start address first: the seen set went with the first run.
    EXPECT_EQ(std::count(net.nameOrder.begin(), net.nameOrder.end(), inet_addr("198.51.100.20")), 2);
}

// Every address counts as done before its look-up: the finish must still wait for a
// look-up under way, or the scan ends and drops its name.
TEST_F(AddressSweepTest, DnsFinishesOnlyAfterTheLastLookUpHasReported) {
    net.names = {{inet_addr("198.51.100.1"), "slow.lab"}};
    net.slowMs = {{inet_addr("198.51.100.1"), 300}};
    DnsSweep sweep;
    QStringList events;
    QObject::connect(&sweep, &ScanProbe::Found, &sweep, [&](const ScanFinding& f) { events << f.name; });
    QObject::connect(&sweep, &ScanProbe::Finished, &sweep, [&] { events << "finished"; });
    ScanProbe::Request request;
    request.range = Range("198.51.100.1", "198.51.100.1", "198.51.100.2");
    request.threads = 2;
    ASSERT_TRUE(sweep.Begin(request));
    QElapsedTimer waited;
    waited.start();
    while (events.size() < 2 && waited.elapsed() < 5000) {
        QTest::qWait(10);
    }
    EXPECT_EQ(events, QStringList({"slow.lab", "finished"}));
}

// Many short runs, each with addresses marked seen from the user-interface thread while
// its threads sweep: every run must finish exactly once, after the last name it found.
// A finish counted too early loses a name; one never posted leaves the scan waiting.
TEST_F(AddressSweepTest, EveryShortRunFinishesOnceAfterItsLastName) {
    for (int host = 1; host <= 8; ++host) {
        net.names[inet_addr(("198.51.100." + std::to_string(host)).c_str())] = "h" + QString::number(host);
    }
    for (int run = 0; run < 400; ++run) {
        const int size = 1 + run % 8;
        const std::string last = "198.51.100." + std::to_string(size);
        DnsSweep sweep;
        QStringList events;
        QObject::connect(&sweep, &ScanProbe::Found, &sweep, [&](const ScanFinding& f) { events << f.name; });
        QObject::connect(&sweep, &ScanProbe::Finished, &sweep, [&] { events << "finished"; });
        ScanProbe::Request request;
        request.range = Range("198.51.100.1", "198.51.100.1", last.c_str());
        request.threads = 1 + run % 5;
        ASSERT_TRUE(sweep.Begin(request));
        for (int host = size; host >= 2 + run % 3; --host) {
            sweep.MarkSeen(inet_addr(("198.51.100." + std::to_string(host)).c_str()));
        }
        QElapsedTimer waited;
        waited.start();
        while (!events.contains("finished") && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(events.contains("finished")) << "run " << run << " never finished";
        while (sweep.Running() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::processEvents();
        // Every address the run looked up has a name; each came before the one finish.
        ASSERT_EQ(events.count("finished"), 1) << "run " << run;
        ASSERT_EQ(events.back(), "finished") << "run " << run << ": " << events.join(' ').toStdString();
        ASSERT_EQ(sweep.Done(), uint64_t(size)) << "run " << run;
        std::lock_guard lock(net.Lock());
        ASSERT_EQ(events.size(), qsizetype(net.nameOrder.size()) + 1) << "run " << run;
        net.nameOrder.clear();
    }
}

TEST(AddressSweepProgress, StaysRightBeyondThirtyTwoBits) {
    EXPECT_EQ(AddressSweep::Percent(0, 0), 0);
    EXPECT_EQ(AddressSweep::Percent(43000000, 0xFFFFFFFFull), 1);  // 43e6 x 100 needs 33 bits
    EXPECT_EQ(AddressSweep::Percent(0xFFFFFFFFull, 0xFFFFFFFFull), 100);
    EXPECT_EQ(AddressSweep::Percent(8388608, 16777214), 50);  // half of a /8
}

}  // namespace
