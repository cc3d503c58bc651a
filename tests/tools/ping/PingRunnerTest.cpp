#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <mutex>
#include <vector>

#include "PingRunner.h"
#include "ScopedPlatform.h"

namespace {

// The fake that also notes the thread of every echo: its kernel id, which, unlike a
// std::thread::id, the next thread does not take over at once.
class ThreadNotingIcmp : public FakeIcmpEcho {
  public:
    int Send(const Request& request, Reply& reply) override {
        {
            std::lock_guard lock(mutex_);
            threads_.push_back(gettid());
        }
        return FakeIcmpEcho::Send(request, reply);
    }
    std::vector<pid_t> Threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<pid_t> threads_;
};

struct PingRunnerTest : ::testing::Test {
    PingRunnerTest() {
        Platform::Current().icmp = &icmp;
        runner.SetTickInterval(1);
    }

    ScopedPlatform platform;
    ThreadNotingIcmp icmp;
    PingRunner runner;
    QSignalSpy stopped{&runner, &PingRunner::Stopped};
};

}  // namespace

TEST_F(PingRunnerTest, OneWorkerThreadSendsEveryEchoOfARun) {
    runner.StartPing("198.51.100.20", false, {.count = 6});
    ASSERT_TRUE(stopped.wait(10000));
    const std::vector<pid_t> threads = icmp.Threads();
    ASSERT_EQ(threads.size(), 6u);
    EXPECT_NE(threads[0], gettid());
    for (const pid_t t : threads) {
        EXPECT_EQ(t, threads[0]);
    }
    EXPECT_EQ(runner.Engine().tx, 6u);
}

TEST_F(PingRunnerTest, StopEndsTheWorkerAndNoEchoFollows) {
    runner.StartPing("198.51.100.20", false, {.loop = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return icmp.Requests().size() >= 3; }, 10000));
    // The machine stays awake from the start of the loop to its end.
    EXPECT_GE(platform.shell.keepAwakeCalls, 1);
    EXPECT_EQ(platform.shell.allowSleepCalls, 0);
    runner.StopPing();
    EXPECT_EQ(platform.shell.allowSleepCalls, 1);
    EXPECT_FALSE(runner.Busy());
    EXPECT_EQ(stopped.count(), 1);
    const size_t sent = icmp.Requests().size();
    QTest::qWait(50);  // ticks would have sent dozens meanwhile
    EXPECT_EQ(icmp.Requests().size(), sent);
    EXPECT_LE(runner.Engine().tx, sent);

    // A new run gets a worker of its own. The desktop refuses it the idle lock this time:
    // the run is the same.
    platform.shell.refuse = true;
    runner.StartPing("198.51.100.20", false, {.count = 2});
    ASSERT_TRUE(stopped.wait(10000));
    EXPECT_EQ(icmp.Requests().size(), sent + 2);
    EXPECT_EQ(runner.Engine().tx, 2u);
    EXPECT_FALSE(runner.Engine().IcmpRefused());
    EXPECT_EQ(platform.shell.allowSleepCalls, 2);
}

// An echo to a host that never answers waits up to its time-out (here an hour); Stop
// must end that wait, and with it the worker, instead of abandoning a thread for an hour.
TEST_F(PingRunnerTest, StopEndsAnEchoThatWaitsForItsAnswer) {
    icmp.Silent(true);
    runner.StartPing("198.51.100.20", false, {.timeoutSeconds = 3600, .loop = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return icmp.Requests().size() == 1; }, 10000));
    runner.StopPing();
    // StopPing returned: the worker ended within its grace period, so the wait is over.
    EXPECT_EQ(icmp.Ended(), 1);
    EXPECT_EQ(runner.Engine().tx, 0u);  // the cut-short wait is no answer
    EXPECT_EQ(stopped.count(), 1);
}
