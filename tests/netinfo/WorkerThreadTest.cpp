/*
 * Exercises WorkerThread, which runs a body on its own thread and hands it a WorkerRun for posting
 * records to a receiver, waiting, sleeping and checking for a stop. Records travel as
 * unique_ptr<Numbered>, whose live count lets TearDown prove that each record was either delivered
 * to an Inbox or freed. Posts arrive through the Qt event loop, so the tests pump it with
 * ProcessUntil and Deliver. They cover stopping with and without a thread, waking each kind of
 * wait, abandoning a thread that outlives its grace, restarts, a deleted receiver, suspension and
 * destruction.
 */
#include "WorkerThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts its living instances, so a test sees that dropped records were freed.
struct Numbered {
    // The constructor and destructor keep alive in step, so a leaked record shows as a non-zero
    // count in TearDown.
    explicit Numbered(int v) : value(v) { ++alive; }
    ~Numbered() { --alive; }
    int value;
    // Atomic because records are created on worker threads and destroyed on the main thread.
    static inline std::atomic<int> alive = 0;
};

// Receiver of posted records: it keeps their values in arrival order and notes whether every
// delivery ran on the thread that built it.
class Inbox : public QObject {
  public:
    void Take(std::unique_ptr<Numbered> record) {
        values.push_back(record->value);
        // Once false, the flag stays false, so one delivery on another thread is enough to fail
        // the check.
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    }
    std::vector<int> values;
    bool onMainThread = true;
    // Captured when the Inbox is built, which in the fixture happens on the test's own thread.
    std::thread::id mainThread = std::this_thread::get_id();
};

// A call that blocks and ignores the stop flag, as a hung system call would, until the
// test opens it.
struct Gate {
    // open releases the blocked body. passed tells the test that the body's last Post has
    // returned, so its outcome can be read.
    std::latch open{1};
    std::latch passed{1};
};

// Runs the event loop until `done` holds or thirty seconds pass (ThreadSanitizer on a
// busy machine is slow; a wrong outcome never comes at all).
bool ProcessUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + 30s;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        // Posted records reach a receiver only while events are processed, so done() can only turn
        // true between these calls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Flushes events that are already posted, so records queued before this call reach their receiver,
// or are freed, before the test checks.
void Deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class WorkerThreadTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Delivering first matters, because records still queued would otherwise count as alive.
        Deliver();
        EXPECT_EQ(Numbered::alive, 0) << "a record was neither delivered nor freed";
    }
    int argc_ = 1;
    char name_[5] = "test";
    char* argv_[1] = {name_};
    // QCoreApplication needs argc and argv to stay valid while it lives, so they are members
    // declared, and built, before it.
    QCoreApplication app_{argc_, argv_};
    Inbox inbox_;
};

// The grace is a minute: a Stop that waited for a thread that is not there would wait it
// out, far beyond the bound, which leaves a slow machine all the time it needs.
TEST_F(WorkerThreadTest, StopOfAnIdleWorkerReturnsFalseAtOnce) {
    // This worker was never started: Stop returns false, and it must not sit out the 60-second
    // grace.
    WorkerThread never;
    auto started = Clock::now();
    EXPECT_FALSE(never.Stop(60000));
    EXPECT_LT(Clock::now() - started, 30s) << "waited for no thread";

    WorkerThread ended;
    // The body returns at once, so the thread has already ended when Stop runs, and Stop still
    // reports false.
    ASSERT_TRUE(ended.Start([](WorkerRun&) {}, nullptr, true));
    ASSERT_TRUE(ProcessUntil([&] { return !ended.IsRunning(); }));
    started = Clock::now();
    EXPECT_FALSE(ended.Stop(60000));
    EXPECT_LT(Clock::now() - started, 30s);
}

TEST_F(WorkerThreadTest, RecordsArriveInOrderOnTheReceiversThread) {
    WorkerThread worker;
    // The record body posts 0..99 to inbox_ from the worker thread. The false third argument means
    // no wake event is asked for.
    ASSERT_TRUE(worker.Start(
        [](WorkerRun& run) {
            for (int i = 0; i < 100; ++i) {
                run.Post(&Inbox::Take, std::make_unique<Numbered>(i));
            }
        },
        &inbox_, false));
    ASSERT_TRUE(ProcessUntil([&] { return inbox_.values.size() == 100; }));
    // Seeing 0..99 in order proves that posts are delivered first in, first out.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(inbox_.values[i], i);
    }
    EXPECT_TRUE(inbox_.onMainThread);
    // The body returned on its own, so Stop finds no thread and returns false.
    EXPECT_FALSE(worker.Stop(1000));
}

// How a body waits for work; each must end promptly when Stop asks.
struct WaitCase {
    const char* name;
    // Passed to Start as the wake-event flag, so WaitWithoutEvent checks that Wait also ends on a
    // stop when there is no event.
    bool withEvent;
    int stopTimeoutMs;
    std::function<void(WorkerRun&)> wait;
};

// Lets gtest name a case by its label instead of dumping the std::function bytes.
void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << c.name;
}

class StopWakesTest : public WorkerThreadTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(StopWakesTest, ThreadEndingWithinTheFirstStepIsNotAbandoned) {
    WorkerThread worker;
    // The latch makes Stop come only after the body has begun, so the stop has to interrupt a wait
    // instead of preceding it.
    std::latch waiting(1);
    ASSERT_TRUE(worker.Start(
        [&waiting, wait = GetParam().wait](WorkerRun& run) {
            waiting.count_down();
            // A loop, because a wait may return without a stop, and only the stop flag ends the
            // body.
            while (!run.StopRequested()) {
                wait(run);
            }
            // A post after the stop is still delivered: the owner did not give up on it.
            run.Post(&Inbox::Take, std::make_unique<Numbered>(7));
        },
        &inbox_, GetParam().withEvent));
    waiting.wait();
    // True means that a thread existed and ended within the grace: 5 seconds, against a wait of
    // 60.
    EXPECT_TRUE(worker.Stop(GetParam().stopTimeoutMs));
    EXPECT_FALSE(worker.IsRunning());
    Deliver();
    // The only record delivered is 7, the one posted after the stop.
    EXPECT_EQ(inbox_.values, std::vector<int>{7});
}

// Sleep is paired with an event, and the two Wait cases differ only in whether one exists.
INSTANTIATE_TEST_SUITE_P(Waits, StopWakesTest,
                         ::testing::Values(WaitCase{"WakeEvent", true, 5000, [](WorkerRun& run) { run.Wait(60000); }},
                                           WaitCase{"WaitWithoutEvent", false, 5000,
                                                    [](WorkerRun& run) { run.Wait(60000); }},
                                           WaitCase{"Sleep", true, 5000, [](WorkerRun& run) { run.Sleep(60000); }}),
                         [](const auto& info) { return std::string(info.param.name); });

class AbandonTest : public WorkerThreadTest, public ::testing::WithParamInterface<int> {};

// The body blocks on the gate and ignores the stop flag, so Stop has to give up on it. The record
// posted before Stop arrives, and the one posted after must be refused and freed.
TEST_P(AbandonTest, ThreadOutlivingTheGraceIsAbandonedAndItsPostsDropped) {
    WorkerThread worker;
    // Shared ownership keeps the gate and the flag alive for the abandoned body, whatever the test
    // frame does.
    auto gate = std::make_shared<Gate>();
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(worker.Start(
        [gate, dropped](WorkerRun& run) {
            run.Post(&Inbox::Take, std::make_unique<Numbered>(1));
            gate->open.wait();
            *dropped = !run.Post(&Inbox::Take, std::make_unique<Numbered>(2));
            gate->passed.count_down();
        },
        &inbox_, true));
    // Record 1 must have arrived before Stop, so later checks can tell delivered posts from
    // dropped ones.
    ASSERT_TRUE(ProcessUntil([&] { return inbox_.values.size() == 1; }));

    const auto started = Clock::now();
    // Stop returns true because a thread was there, even though that thread is left running.
    EXPECT_TRUE(worker.Stop(GetParam()));
    if (GetParam() > 0) {
        // The thread never ends by itself: the whole step is waited, also for a time-out
        // below one step.
        EXPECT_GE(Clock::now() - started, 200ms);
    }
    // IsRunning already reports false for the abandoned thread.
    EXPECT_FALSE(worker.IsRunning());

    gate->open.count_down();
    // Waiting on passed makes sure the body's second Post has returned before dropped is read.
    gate->passed.wait();
    Deliver();
    // Post returned false for record 2, and TearDown's live count shows that record was freed and
    // not leaked.
    EXPECT_TRUE(*dropped);
    EXPECT_EQ(inbox_.values, std::vector<int>{1});
}

// 0: no wait at all; 100 and 300: one step of 200 ms.
INSTANTIATE_TEST_SUITE_P(Timeouts, AbandonTest, ::testing::Values(0, 100, 300));

// After a run that ended by itself, Stop still signals the wake event. The next Start must reuse
// that same event but reset it, so Wait(50) times out and returns false.
TEST_F(WorkerThreadTest, RestartReusesTheWakeEventReset) {
    WorkerThread worker;
    auto first = std::make_shared<std::atomic<WakeEvent*>>(nullptr);
    ASSERT_TRUE(worker.Start([first](WorkerRun& run) { *first = run.Event(); }, nullptr, true));
    ASSERT_TRUE(ProcessUntil([&] { return !worker.IsRunning(); }));
    worker.Stop(1000);  // sets the event, with nobody left to take it

    auto second = std::make_shared<std::atomic<WakeEvent*>>(nullptr);
    auto wokenAtOnce = std::make_shared<std::atomic<bool>>(true);
    ASSERT_TRUE(worker.Start(
        [second, wokenAtOnce](WorkerRun& run) {
            *second = run.Event();
            *wokenAtOnce = run.Wait(50);
        },
        nullptr, true));
    ASSERT_TRUE(ProcessUntil([&] { return !worker.IsRunning(); }));
    EXPECT_NE(first->load(), nullptr);
    EXPECT_EQ(second->load(), first->load());
    EXPECT_FALSE(*wokenAtOnce) << "the stale signal of the last Stop woke the new run";
}

// The first run is abandoned while it still holds its event. The next Start must therefore create
// a new event, and a Wake meant for the new run must reach that run.
TEST_F(WorkerThreadTest, RestartAfterAnAbandonedRunGetsItsOwnWakeEvent) {
    WorkerThread worker;
    auto gate = std::make_shared<Gate>();
    auto abandonedEvent = std::make_shared<std::atomic<WakeEvent*>>(nullptr);
    std::latch started(1);
    ASSERT_TRUE(worker.Start(
        [gate, abandonedEvent, &started](WorkerRun& run) {
            *abandonedEvent = run.Event();
            started.count_down();
            gate->open.wait();
            run.Wait(1000);  // still holds its event after the owner gave up on it
            gate->passed.count_down();
        },
        nullptr, true));
    started.wait();
    // With a grace of 0, Stop gives up at once and returns true, since the thread is alive.
    EXPECT_TRUE(worker.Stop(0));

    auto woken = std::make_shared<std::atomic<bool>>(false);
    auto event = std::make_shared<std::atomic<WakeEvent*>>(nullptr);
    std::latch waiting(1);
    ASSERT_TRUE(worker.Start(
        [woken, event, &waiting](WorkerRun& run) {
            *event = run.Event();
            waiting.count_down();
            *woken = run.Wait(10000);
        },
        nullptr, true));
    waiting.wait();
    // Wake ends the 10-second wait early, so woken is set to true.
    worker.Wake();
    ASSERT_TRUE(ProcessUntil([&] { return !worker.IsRunning(); }));
    EXPECT_TRUE(*woken);
    EXPECT_NE(event->load(), abandonedEvent->load());

    gate->open.count_down();
    // The abandoned body is released and waited for, so the test does not end while that thread is
    // still in its Wait.
    gate->passed.wait();
}

// Deleting the receiver must free the record already queued for it, and a later Post must report
// false.
TEST_F(WorkerThreadTest, PostsAfterTheReceiverIsGoneAreDropped) {
    // Allocated on the heap so it can be deleted mid-test. The fixture's inbox_ takes no part
    // here.
    auto* receiver = new Inbox;
    WorkerThread worker;
    auto gate = std::make_shared<Gate>();
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    std::latch queued(1);
    ASSERT_TRUE(worker.Start(
        [gate, dropped, &queued](WorkerRun& run) {
            run.Post(&Inbox::Take, std::make_unique<Numbered>(1));
            queued.count_down();
            gate->open.wait();
            *dropped = !run.Post(&Inbox::Take, std::make_unique<Numbered>(2));
            gate->passed.count_down();
        },
        receiver, false));
    queued.wait();
    delete receiver;  // with record 1 still queued for it
    EXPECT_EQ(Numbered::alive, 0) << "the queued record went with its receiver";

    gate->open.count_down();
    gate->passed.wait();
    EXPECT_TRUE(*dropped);
}

// Each Wake satisfies one Wait and yields one record. StopRequested is checked again after Wait,
// so the wake that comes with Stop posts nothing.
TEST_F(WorkerThreadTest, WakeLetsTheWaitingBodyWork) {
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(
        [](WorkerRun& run) {
            for (int round = 0; !run.StopRequested(); ++round) {
                if (run.Wait(60000) && !run.StopRequested()) {
                    run.Post(&Inbox::Take, std::make_unique<Numbered>(round));
                }
            }
        },
        &inbox_, true));
    worker.Wake();
    ASSERT_TRUE(ProcessUntil([&] { return inbox_.values.size() == 1; }));
    worker.Wake();
    ASSERT_TRUE(ProcessUntil([&] { return inbox_.values.size() == 2; }));
    EXPECT_TRUE(worker.Stop(5000));
}

// A thread started suspended runs its body only after Resume, and a Stop before Resume ends it
// without running the body.
TEST_F(WorkerThreadTest, SuspendedThreadRunsOnlyAfterResume) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    WorkerThread stopped;
    ASSERT_TRUE(
        stopped.Start([ran](WorkerRun&) { *ran = true; }, nullptr, false, WorkerThread::Priority::Normal, true));
    EXPECT_TRUE(stopped.IsRunning());
    EXPECT_TRUE(stopped.Stop(5000)) << "a suspended thread exists";
    EXPECT_FALSE(*ran) << "stopped before it was resumed, the body must not run";

    WorkerThread resumed;
    ASSERT_TRUE(
        resumed.Start([ran](WorkerRun&) { *ran = true; }, nullptr, false, WorkerThread::Priority::Normal, true));
    resumed.Resume();
    ASSERT_TRUE(ProcessUntil([&] { return !resumed.IsRunning(); }));
    EXPECT_TRUE(*ran);
}

// A second Start on a running worker must stop the first thread before it starts the new one.
TEST_F(WorkerThreadTest, StartWhileRunningStopsTheEarlierThread) {
    WorkerThread worker;
    auto firstEnded = std::make_shared<std::latch>(1);
    ASSERT_TRUE(worker.Start(
        [firstEnded](WorkerRun& run) {
            while (!run.StopRequested()) {
                run.Wait(60000);
            }
            firstEnded->count_down();
        },
        &inbox_, true));
    ASSERT_TRUE(worker.Start([](WorkerRun&) {}, &inbox_, true));
    firstEnded->wait();  // hangs here if the first thread was never asked to stop
    ASSERT_TRUE(ProcessUntil([&] { return !worker.IsRunning(); }));
}

// Leaving the scope destroys the worker, which must stop the sleeping body and wait for it, so
// ended is already true afterwards.
TEST_F(WorkerThreadTest, DestructionStopsAndJoinsTheThread) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        WorkerThread worker;
        ASSERT_TRUE(worker.Start(
            [ended](WorkerRun& run) {
                while (!run.StopRequested()) {
                    run.Sleep(60000);
                }
                *ended = true;
            },
            &inbox_, false));
    }
    EXPECT_TRUE(*ended);
}

}  // namespace
