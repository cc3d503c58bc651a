/*
 * Tests for automatic share detection. ShareList watches the servers of its connected and
 * unreachable shares through a ConnectionWatcher thread. In each step it sets shares aside when
 * their server stops answering and reconnects them when it answers again, while limiting failed
 * reconnects per entry. The fixture stands in for the window. Its Step runs AutoDetectStep,
 * carries out the returned AutoCalls against the fake redirector in ScopedPlatform, passes the
 * results back through AutoCallsDone, and then waits for the watcher's test outcome. The watcher
 * probes with FakeProbe's scripted answers and reads a clock that the test moves by hand. Further
 * tests cover ShareAutoDetect, which makes the same calls on its own runner, and TcpServerProbe
 * against real loopback sockets.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "ConnectionWatcher.h"
#include "PrintError.h"
#include "ScopedPlatform.h"
#include "ShareAutoDetect.h"
#include "ShareList.h"
#include "TcpServerProbe.h"
#include "WakeEvent.h"

namespace {

using Kind = ShareService::Kind;
using Status = ShareEntry::Status;
using AutoCall = ShareList::AutoCall;

// Upper bound for every wait in these tests; it also serves as the watcher's stop grace and as the
// real probe's timeout.
constexpr int kWaitMs = 10000;

// Answers from a script per server; the last answer repeats. A hanging answer holds the
// test until the watcher stops the thread.
class FakeProbe : public ServerProbe {
  public:
    // Yes answers, No stays silent, Hang blocks until the stop descriptor is readable.
    enum Answer { Yes, No, Hang };

    // Each call logs the host and takes the next scripted answer. The queue is popped only while
    // more than one answer is left, so the last answer repeats. A host with no script gets an
    // empty queue and answers No.
    Outcome Probe(const QString& host, int, int stopFd) override {
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            probed_.push_back(host);
            std::deque<Answer>& queue = script_[host];
            answer = queue.empty() ? No : queue.front();
            if (queue.size() > 1) {
                queue.pop_front();
            }
            // The hang is counted and announced before it starts, so WaitHanging can tell the
            // probe is already blocked.
            hanging_ += answer == Hang;
            changed_.notify_all();
        }
        // The wait happens outside the lock, so Script, Probed and WaitHanging still work while a
        // probe hangs. It returns Stopped after the poll ends, whether the stop came or the 60 s
        // ran out.
        if (answer == Hang) {
            pollfd p{stopFd, POLLIN, 0};
            poll(&p, 1, 60000);
            return Outcome::Stopped;
        }
        return answer == Yes ? Outcome::Answered : Outcome::NoAnswer;
    }

    // Replaces any earlier script for the host.
    void Script(const QString& host, std::deque<Answer> answers) {
        std::lock_guard lock(mutex_);
        script_[host] = std::move(answers);
    }
    std::vector<QString> Probed() const {
        std::lock_guard lock(mutex_);
        return probed_;
    }
    // Returns true once at least count hangs have begun, or false after kWaitMs.
    bool WaitHanging(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return hanging_ >= count; });
    }

  private:
    // Mutable so the const Probed can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<QString, std::deque<Answer>> script_;
    std::vector<QString> probed_;
    int hanging_ = 0;
};

// A share list in automatic mode whose watcher tests servers with the fake probe, on a
// clock the test moves, pausing a millisecond where the real one pauses seconds.
class AutoDetectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Fresh();
    }

    // An empty list with a new watcher and probe, and a redirector that holds nothing.
    void Fresh() {
        // The previous list is destroyed before a new one is built on the same map file.
        list_.reset();
        probe_ = std::make_shared<FakeProbe>();
        list_ = std::make_unique<ShareList>(dir_.filePath("map.txt"));
        platform_.shares.connections.clear();
        platform_.shares.calls.clear();
        // Retry and loop pauses drop to 1 ms, so the four attempts before a server counts as
        // silent take almost no time.
        ConnectionWatcherTiming timing;
        timing.retryWaitMs = 1;
        timing.loopSleepMs = 1;
        timing.stopGraceMs = kWaitMs;
        // The clock captures its own copy of the shared counter, so the watcher reads whatever the
        // test adds to now_.
        list_->Watcher().Configure(
            probe_, [now = now_] { return now->load(); }, timing);
        list_->SetAutoDetect(true);
    }

    void Add(const QString& local, const QString& remote, Status status) {
        ShareEntry e;
        ASSERT_TRUE(e.SetLocalName(local));
        ASSERT_TRUE(e.SetRemoteName(remote));
        e.SetStatus(status);
        list_->Append(e);
        // Connected entries are also registered with the fake redirector, so that setting them
        // aside finds a connection.
        if (status == ShareEntry::StatusConnected) {
            platform_.shares.connections.push_back({local, remote, "", Kind::Folder});
        }
    }

    // One tick of automatic mode as the window makes it: the step, its redirector calls,
    // their outcome; then the end of the test it may have requested.
    bool Step(bool waitForTest = true) {
        std::vector<AutoCall> calls;
        bool changed = list_->AutoDetectStep(calls);
        std::vector<Error> results;
        for (const AutoCall& call : calls) {
            FakeShareService& shares = platform_.shares;
            // Connect passes empty credentials, which is why connect calls appear in the log with
            // a trailing space. Every other op goes to SetAside.
            results.push_back(call.op == AutoCall::Op::Connect
                                  ? shares.Connect(call.local, call.remote, "", "", call.kind)
                                  : shares.SetAside(call.local));
        }
        // Results are passed in the same order as the calls, one for each.
        changed |= list_->AutoCallsDone(calls, results);
        // Tests that let a probe hang pass false, because no outcome arrives while the probe
        // hangs.
        if (waitForTest) {
            EXPECT_TRUE(list_->Watcher().WaitForOutcome(kWaitMs));
        }
        return changed;
    }

    std::vector<Status> Statuses() const {
        std::vector<Status> statuses;
        for (const ShareEntry& e : list_->Entries()) {
            statuses.push_back(e.GetStatus());
        }
        return statuses;
    }

    QTemporaryDir dir_;
    ScopedPlatform platform_;
    // The test clock starts at 1000 ms.
    std::shared_ptr<std::atomic<int64_t>> now_ = std::make_shared<std::atomic<int64_t>>(1000);
    std::shared_ptr<FakeProbe> probe_;
    std::unique_ptr<ShareList> list_;
};

// The server is the text between the leading double backslash and the next backslash; without such
// text it is empty.
TEST(ShareServerName, IsTheUncNamesSecondPart) {
    const struct {
        const char* remote;
        const char* server;
    } cases[] = {
        {"\\\\srv\\docs", "srv"},
        {"\\\\srv", "srv"},
        {"\\\\srv\\a\\b", "srv"},
        {"\\\\203.0.113.74\\x", "203.0.113.74"},
        {"\\\\", ""},
        {"\\\\\\docs", ""},
        {"ab", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShareList::ServerName(c.remote), c.server) << c.remote;
    }
}

// The list after enough steps for every server to be tested, found out, and tested again.
TEST_F(AutoDetectTest, StatusesFollowTheServersAnswers) {
    using A = FakeProbe::Answer;
    // Eighty steps are enough for a silent server to use its four attempts, be set aside, and be
    // tested again. `calls` is the fake redirector's log of set-aside and connect calls.
    const struct {
        const char* name;
        std::vector<std::tuple<const char*, const char*, Status>> entries;
        std::map<QString, std::deque<A>> answers;
        std::vector<Status> expected;
        QStringList calls;
    } cases[] = {
        {"an answering server keeps its shares",
         {{"A", "\\\\srv\\a", ShareEntry::StatusConnected}},
         {{"srv", {A::Yes}}},
         {ShareEntry::StatusConnected},
         {}},
        {"a silent server's shares are set aside; another server's stay",
         {{"A", "\\\\srv\\a", ShareEntry::StatusConnected},
          {"B", "\\\\other\\b", ShareEntry::StatusConnected},
          {"C", "\\\\srv\\c", ShareEntry::StatusConnected}},
         {{"srv", {A::No, A::No, A::No, A::No}}, {"other", {A::Yes}}},
         {ShareEntry::StatusUnreachable, ShareEntry::StatusConnected, ShareEntry::StatusUnreachable},
         {"set-aside A", "set-aside C"}},
        {"a server back is connected again with the session's credentials",
         {{"A", "\\\\srv\\a", ShareEntry::StatusUnreachable}},
         {{"srv", {A::Yes}}},
         {ShareEntry::StatusConnected},
         {"connect A \\\\srv\\a "}},
        {"a server still away leaves its shares alone",
         {{"A", "\\\\srv\\a", ShareEntry::StatusUnreachable}},
         {{"srv", {A::No, A::No, A::No, A::No}}},
         {ShareEntry::StatusUnreachable},
         {}},
        {"a server that goes and comes back",
         {{"A", "\\\\srv\\a", ShareEntry::StatusConnected}},
         {{"srv", {A::No, A::No, A::No, A::No, A::Yes}}},
         {ShareEntry::StatusConnected},
         {"set-aside A", "connect A \\\\srv\\a "}},
        {"server names compare exactly",
         {{"A", "\\\\srv\\a", ShareEntry::StatusConnected}, {"B", "\\\\SRV\\b", ShareEntry::StatusConnected}},
         {{"srv", {A::No, A::No, A::No, A::No}}, {"SRV", {A::Yes}}},
         {ShareEntry::StatusUnreachable, ShareEntry::StatusConnected},
         {"set-aside A"}},
        {"other statuses and names without a server are not touched",
         {{"A", "\\\\srv\\a", ShareEntry::StatusDisconnected},
          {"B", "\\\\srv\\b", ShareEntry::StatusFailed},
          {"C", "\\\\\\c", ShareEntry::StatusConnected},
          {"D", "\\\\srv\\d", ShareEntry::StatusNew}},
         {{"srv", {A::No, A::No, A::No, A::No}}},
         {ShareEntry::StatusDisconnected, ShareEntry::StatusFailed, ShareEntry::StatusConnected, ShareEntry::StatusNew},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new list, watcher and probe.
        Fresh();
        for (const auto& [local, remote, status] : c.entries) {
            Add(local, remote, status);
        }
        for (const auto& [host, answers] : c.answers) {
            probe_->Script(host, answers);
        }
        for (int i = 0; i < 80; ++i) {
            Step();
        }
        EXPECT_EQ(Statuses(), c.expected);
        EXPECT_EQ(platform_.shares.calls, c.calls);
        // Every probed host must have a script, so names without a server and shares with other
        // statuses were never tested.
        for (const QString& host : probe_->Probed()) {
            EXPECT_TRUE(c.answers.count(host)) << "tested " << host.toStdString();
        }
    }
}

// Only a disconnected share is present, so nothing is watched: no step reports a change and
// nothing is known about "srv".
TEST_F(AutoDetectTest, NoSharesToWatchMeansNoTests) {
    Add("A", "\\\\srv\\a", ShareEntry::StatusDisconnected);
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(Step());
    }
    EXPECT_TRUE(probe_->Probed().empty());
    EXPECT_FALSE(list_->Watcher().Reachability("srv"));
}

TEST_F(AutoDetectTest, AStepReportsTheChangesItMade) {
    probe_->Script("srv", {FakeProbe::No, FakeProbe::No, FakeProbe::No, FakeProbe::No, FakeProbe::Yes});
    Add("A", "\\\\srv\\a", ShareEntry::StatusConnected);
    // The first step only requests the test. The four probes run while Step waits for the outcome,
    // and the outcome is applied by the next step.
    EXPECT_FALSE(Step()) << "the test is only requested";
    EXPECT_EQ(probe_->Probed().size(), 4u) << "four attempts before it counts as not answering";
    EXPECT_TRUE(Step()) << "its outcome disconnects";
    EXPECT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusUnreachable});
    bool reconnected = false;
    // The fifth scripted answer is Yes, and it repeats, so a later retest finds the server and the
    // entry is reconnected.
    for (int i = 0; i < 40 && !reconnected; ++i) {
        reconnected = Step();
    }
    EXPECT_TRUE(reconnected);
    EXPECT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusConnected});
}

// A test that hangs for more than 20 s (a name look-up that never returns) counts as no
// answer, and the thread is replaced by one that tests again.
TEST_F(AutoDetectTest, AHungTestMakesTheServerUnreachableAndRestartsTheThread) {
    probe_->Script("srv", {FakeProbe::Hang, FakeProbe::Yes});
    Add("A", "\\\\srv\\a", ShareEntry::StatusConnected);
    // No outcome is awaited, because the probe hangs until the watcher stops its thread.
    EXPECT_FALSE(Step(false));
    ASSERT_TRUE(probe_->WaitHanging(1));
    *now_ += 20000;
    // The probe has hung for exactly 20000 ms of test clock; the limit is passed only at 20001 ms.
    EXPECT_FALSE(Step(false)) << "20 s are not yet too long";
    *now_ += 1;
    EXPECT_TRUE(Step(false));
    EXPECT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusUnreachable});
    EXPECT_EQ(platform_.shares.calls, QStringList{"set-aside A"});
    // The hung thread has been replaced by a running one.
    EXPECT_TRUE(list_->Watcher().Running());
    // The replacement thread gets the second scripted answer, Yes, and the share is reconnected.
    for (int i = 0; i < 40 && list_->Entries()[0].GetStatus() != ShareEntry::StatusConnected; ++i) {
        Step();
    }
    EXPECT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusConnected}) << "the new thread tested again";
}

TEST_F(AutoDetectTest, AHungTestForUnreachableSharesChangesNothing) {
    probe_->Script("srv", {FakeProbe::Hang});
    Add("A", "\\\\srv\\a", ShareEntry::StatusUnreachable);
    // RetestAll makes the first step test the unreachable share at once instead of waiting for an
    // idle step.
    list_->Watcher().RetestAll();
    EXPECT_FALSE(Step(false));
    ASSERT_TRUE(probe_->WaitHanging(1));
    *now_ += 20001;
    // A timed-out test of a server whose shares are already unreachable changes nothing and calls
    // the redirector for nothing.
    EXPECT_FALSE(Step(false));
    EXPECT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusUnreachable});
    EXPECT_TRUE(platform_.shares.calls.isEmpty());
    // Hang is the last scripted answer and repeats, so the replacement thread's test hangs as
    // well, which counts as the second hang.
    Step(false);
    EXPECT_TRUE(probe_->WaitHanging(2)) << "the new thread took the test up";
}

TEST_F(AutoDetectTest, SwitchedOffTheThreadStopsAndStatusesStay) {
    probe_->Script("srv", {FakeProbe::No});
    Add("A", "\\\\srv\\a", ShareEntry::StatusConnected);
    // The first step requests the test and waits for its outcome; the second applies it.
    Step();
    Step();
    ASSERT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusUnreachable});
    ASSERT_TRUE(list_->Watcher().Running());
    list_->SetAutoDetect(false);
    // Switching off stops the thread, and the next step neither changes nor restores any status.
    EXPECT_FALSE(Step(false));
    EXPECT_FALSE(list_->Watcher().Running());
    EXPECT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusUnreachable});
}

// Unreachable shares are looked at only on some idle steps; after an address change or a
// resume the very next step tests their servers.
TEST_F(AutoDetectTest, RetestAllLooksAtUnreachableSharesAtOnce) {
    for (const bool retest : {false, true}) {
        SCOPED_TRACE(retest);
        ShareList list(dir_.filePath("other.txt"));
        auto probe = std::make_shared<FakeProbe>();
        probe->Script("srv", {FakeProbe::No});
        // A null clock and default timing are enough here, since the test only checks whether a
        // test was requested.
        list.Watcher().Configure(probe, nullptr, {});
        list.SetAutoDetect(true);
        ShareEntry e;
        ASSERT_TRUE(e.SetLocalName("A"));
        ASSERT_TRUE(e.SetRemoteName("\\\\srv\\a"));
        e.SetStatus(ShareEntry::StatusUnreachable);
        list.Append(e);
        if (retest) {
            list.Watcher().RetestAll();
        }
        std::vector<AutoCall> calls;
        list.AutoDetectStep(calls);
        // Only after RetestAll does the first step leave a request for the unreachable share.
        EXPECT_EQ(list.Watcher().Take().state == ConnectionWatcher::kRequested, retest);
    }
}

TEST_F(AutoDetectTest, AnAddressChangeForgetsWhatWasFound) {
    list_->Watcher().Enable();
    // "srv" has no script, so every probe answers No and the outcome is kNoAnswer.
    list_->Watcher().Request("srv", ShareEntry::StatusConnected);
    ASSERT_TRUE(list_->Watcher().WaitForOutcome(kWaitMs));
    ASSERT_EQ(list_->Watcher().Reachability("srv"), ConnectionWatcher::kNoAnswer);
    // The fake IP helper reports an address change, which the watcher handles on its own thread;
    // hence the bounded polling that follows.
    platform_.ipHelper.notice->Notify({.addresses = true});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (list_->Watcher().Reachability("srv") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(list_->Watcher().Reachability("srv"));
    // Besides forgetting the reachability, the change leaves a retest flag for the next Take.
    EXPECT_TRUE(list_->Watcher().Take().retest);
}

// Each entry has its own budget of failed reconnects: one whose server answers but
// refuses it cannot use up another's.
TEST_F(AutoDetectTest, ReconnectFailuresCountPerEntry) {
    Add("A", "\\\\dead\\a", ShareEntry::StatusUnreachable);
    Add("B", "\\\\busy\\b", ShareEntry::StatusUnreachable);
    const AutoCall a{AutoCall::Op::Connect, "A", "\\\\dead\\a", Kind::Folder};
    const AutoCall b{AutoCall::Op::Connect, "B", "\\\\busy\\b", Kind::Printer};
    const Error refused = Error::Documented(ShareService::kErrorLogonFailure);
    // Each refused reconnect adds one to A's count, keeps it unreachable and reports no change.
    for (int i = 1; i <= ShareList::kMaxReconnectFailures; ++i) {
        EXPECT_FALSE(list_->AutoCallsDone({a}, {refused})) << i;
        EXPECT_EQ(list_->Entries()[0].ReconnectFailures(), i);
    }
    // B's first failure is counted on B alone, even with A's budget used up.
    EXPECT_FALSE(list_->AutoCallsDone({b}, {refused}));
    EXPECT_EQ(Statuses(), (std::vector<Status>{ShareEntry::StatusUnreachable, ShareEntry::StatusUnreachable}));

    // One failure beyond kMaxReconnectFailures turns the entry Failed and resets its count to
    // zero.
    EXPECT_TRUE(list_->AutoCallsDone({a}, {refused})) << "the eleventh failure leaves it failed";
    EXPECT_EQ(list_->Entries()[0].GetStatus(), ShareEntry::StatusFailed);
    EXPECT_EQ(list_->Entries()[0].ReconnectFailures(), 0);

    EXPECT_TRUE(list_->AutoCallsDone({b}, {Error()}));
    EXPECT_EQ(list_->Entries()[1].GetStatus(), ShareEntry::StatusConnected);
    // The kind comes from the call, so B becomes a printer.
    EXPECT_EQ(list_->Entries()[1].GetKind(), Kind::Printer);
}

TEST_F(AutoDetectTest, AConnectThatTheRedirectorCountsAsConnectedEndsTheBudgetConnected) {
    Add("A", "\\\\srv\\a", ShareEntry::StatusUnreachable);
    list_->Entry(0).SetReconnectFailures(ShareList::kMaxReconnectFailures);
    const AutoCall a{AutoCall::Op::Connect, "A", "\\\\srv\\a", Kind::Folder};
    // kErrorAlreadyAssigned counts as a successful connect, even with the budget already used up.
    EXPECT_TRUE(list_->AutoCallsDone({a}, {Error::Documented(ShareService::kErrorAlreadyAssigned)}));
    EXPECT_EQ(list_->Entries()[0].GetStatus(), ShareEntry::StatusConnected);
}

TEST_F(AutoDetectTest, OutcomesForEntriesChangedMeanwhileAreDropped) {
    Add("A", "\\\\srv\\a", ShareEntry::StatusUnreachable);
    Add("B", "\\\\srv\\b", ShareEntry::StatusUnreachable);
    const std::vector<AutoCall> calls = {{AutoCall::Op::Connect, "A", "\\\\srv\\a", Kind::Folder},
                                         {AutoCall::Op::Connect, "B", "\\\\srv\\b", Kind::Folder}};
    // Removing A and renaming B's remote leaves no entry that matches either call, so both results
    // are dropped; B keeps the Changed status that the rename gave it.
    list_->Remove(0);
    ASSERT_TRUE(list_->Entry(0).SetRemoteName("\\\\srv\\elsewhere"));
    EXPECT_FALSE(list_->AutoCallsDone(calls, {Error(), Error()}));
    EXPECT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusChanged});
}

TEST_F(AutoDetectTest, MarkUnreachableDisconnectsEveryConnectedShare) {
    Add("A", "\\\\one\\a", ShareEntry::StatusConnected);
    Add("B", "\\\\two\\b", ShareEntry::StatusDisconnected);
    Add("C", "\\\\three\\c", ShareEntry::StatusConnected);
    std::vector<AutoCall> calls;
    // Every connected share becomes unreachable and gets a Disconnect call, in list order; shares
    // with other statuses are left alone.
    EXPECT_TRUE(list_->MarkUnreachable(calls));
    EXPECT_EQ(Statuses(), (std::vector<Status>{ShareEntry::StatusUnreachable, ShareEntry::StatusDisconnected,
                                               ShareEntry::StatusUnreachable}));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].local, "A");
    EXPECT_EQ(calls[1].local, "C");
    EXPECT_TRUE(calls[0].op == AutoCall::Op::Disconnect && calls[1].op == AutoCall::Op::Disconnect);
    calls.clear();
    // A second pass finds no connected share, so it returns false and adds no calls.
    EXPECT_FALSE(list_->MarkUnreachable(calls));
    EXPECT_TRUE(calls.empty());
}

// The window's ticks: the step's redirector calls run on the driver's runner, and the
// driver reports a change for the step that marked the share and again for the reconnect.
TEST_F(AutoDetectTest, TheWindowsDriverMakesTheCallsOnItsRunner) {
    probe_->Script("srv", {FakeProbe::No, FakeProbe::No, FakeProbe::No, FakeProbe::No, FakeProbe::Yes});
    Add("A", "\\\\srv\\a", ShareEntry::StatusConnected);
    ShareAutoDetect driver(*list_);
    int changes = 0;
    QObject::connect(&driver, &ShareAutoDetect::Changed, [&] { ++changes; });
    const QDeadlineTimer deadline(kWaitMs);
    // Tick only starts the calls on the driver's runner; processEvents delivers their completion,
    // and Busy stays true until then. The loop ends after two Changed signals or at the deadline.
    while (changes < 2 && !deadline.hasExpired()) {
        driver.Tick(true);
        ASSERT_TRUE(list_->Watcher().WaitForOutcome(kWaitMs));
        while (driver.Busy() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Statuses(), std::vector<Status>{ShareEntry::StatusConnected});
    EXPECT_EQ(platform_.shares.calls, (QStringList{"set-aside A", "connect A \\\\srv\\a "}));
    // Ticking with automatic mode off stops the watcher thread.
    driver.Tick(false);
    EXPECT_FALSE(list_->Watcher().Running());
}

// A listening socket on loopback, or a port that refuses.
struct Listener {
    Listener(bool listening) {
        // Binding to port 0 lets the system choose a free loopback port, which getsockname then
        // reads back. Without listen, connections to that port are refused.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        if (listening) {
            listen(fd, 4);
        }
    }
    ~Listener() { close(fd); }
    int fd;
    uint16_t port;
};

// The probe answers as soon as any of its ports accepts a connection, in either order. The stop
// descriptor is never signalled here.
TEST(TcpServerProbeTest, AServerAnswersOnEitherPort) {
    ScopedPlatform platform;
    Listener open(true), refusing(false), alsoRefusing(false);
    WakeEvent stop;
    using O = ServerProbe::Outcome;
    const struct {
        std::vector<uint16_t> ports;
        const char* host;
        O expected;
    } cases[] = {
        {{open.port, refusing.port}, "127.0.0.1", O::Answered},
        {{refusing.port, open.port}, "127.0.0.1", O::Answered},
        {{refusing.port, alsoRefusing.port}, "127.0.0.1", O::NoAnswer},
        {{open.port}, "localhost", O::Answered},
        {{open.port}, "nowhere.invalid", O::Unresolved},
        {{open.port}, "1.2.3.4.5", O::Unresolved},
    };
    for (const auto& c : cases) {
        TcpServerProbe probe(c.ports);
        EXPECT_EQ(probe.Probe(c.host, kWaitMs, stop.Fd()), c.expected) << c.host << " " << c.ports[0];
    }
}

}  // namespace
