#include "EventHub.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>
#include <thread>
#include <vector>

#include "TestApp.h"

namespace {

// A subscriber that records what reached it and answers as told.
struct Subscriber {
    int id = 0;
    bool answer = true;
    std::vector<int>* log = nullptr;
    std::vector<HubEvent> events;
    bool onUiThread = true;

    static bool Handle(void* context, const HubEvent& event) {
        auto* self = static_cast<Subscriber*>(context);
        self->events.push_back(event);
        self->onUiThread = self->onUiThread && QThread::currentThread() == TestApp().thread();
        if (self->log) {
            self->log->push_back(self->id);
        }
        return self->answer;
    }
};

bool OtherHandler(void*, const HubEvent&) {
    return true;
}

class EventHubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        hub.SetOwner(&owner);
    }
    static void Drain() { QCoreApplication::processEvents(); }

    QObject owner;
    EventHub hub;
};

TEST_F(EventHubTest, DeliversInSubscriptionOrderToAllOrToTheTarget) {
    std::vector<int> log;
    Subscriber a, b, c;
    for (auto [s, id] : {std::pair{&a, 1}, std::pair{&b, 2}, std::pair{&c, 3}}) {
        s->id = id;
        s->log = &log;
    }
    ASSERT_TRUE(hub.Subscribe(HubEvent::kPingAddress, Subscriber::Handle, &b));
    ASSERT_TRUE(hub.Subscribe(HubEvent::kPingAddress, Subscriber::Handle, &a));
    ASSERT_TRUE(hub.Subscribe(HubEvent::kPingAddress, Subscriber::Handle, &c));
    ASSERT_TRUE(hub.Subscribe(HubEvent::kHistoryChanged, Subscriber::Handle, &a));

    ASSERT_TRUE(hub.Post(HubEvent::kPingAddress, 0x0164A8C6));
    Drain();
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].type, HubEvent::kPingAddress);
    EXPECT_EQ(c.events[0].param, 0x0164A8C6u);

    log.clear();
    ASSERT_TRUE(hub.Post(HubEvent::kPingAddress, 5, &c));
    Drain();
    EXPECT_EQ(log, (std::vector<int>{3}));

    log.clear();
    HubEvent changed;
    changed.type = HubEvent::kHistoryChanged;
    changed.text = "HostNameIPList";
    ASSERT_TRUE(hub.PostObject(changed));
    Drain();
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(a.events.back().text, "HostNameIPList");
}

struct DeliveryCase {
    const char* name;
    std::vector<bool> answers;  // one subscriber per answer
    int target;                 // index of the targeted subscriber, -1 = all, 99 = one not subscribed
    bool expected;
};

class EventHubDeliveryTest : public EventHubTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(EventHubDeliveryTest, ReportsTrueOnlyWhenSomeHandlerRanAndAllSaidTrue) {
    const DeliveryCase& c = GetParam();
    std::vector<Subscriber> subscribers(c.answers.size());
    for (size_t i = 0; i < subscribers.size(); ++i) {
        subscribers[i].answer = c.answers[i];
        hub.Subscribe(4, Subscriber::Handle, &subscribers[i]);
    }
    Subscriber stranger;
    const void* target = c.target < 0 ? nullptr : c.target == 99 ? &stranger : &subscribers[size_t(c.target)];
    HubEvent event;
    event.type = 4;
    EXPECT_EQ(hub.Deliver(event, target), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventHubDeliveryTest,
                         ::testing::Values(DeliveryCase{"AllTrue", {true, true, true}, -1, true},
                                           DeliveryCase{"OneFalse", {true, false, true}, -1, false},
                                           DeliveryCase{"NoSubscriber", {}, -1, false},
                                           DeliveryCase{"TargetTrue", {false, true}, 1, true},
                                           DeliveryCase{"TargetFalse", {true, false}, 1, false},
                                           DeliveryCase{"TargetNotSubscribed", {true}, 99, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventHubTest, RefusesTheSixtyFifthSubscriptionAndRepeatedPairs) {
    std::vector<Subscriber> subscribers(EventHub::kSlots + 1);
    for (int i = 0; i < EventHub::kSlots; ++i) {
        ASSERT_TRUE(hub.Subscribe(1, Subscriber::Handle, &subscribers[size_t(i)])) << i;
    }
    EXPECT_FALSE(hub.Subscribe(1, Subscriber::Handle, &subscribers.back()));
    // Another type has slots of its own.
    EXPECT_TRUE(hub.Subscribe(6, Subscriber::Handle, &subscribers.back()));
    // Freeing a slot makes room again.
    ASSERT_TRUE(hub.Unsubscribe(1, Subscriber::Handle, &subscribers[0]));
    EXPECT_TRUE(hub.Subscribe(1, Subscriber::Handle, &subscribers.back()));

    Subscriber s;
    ASSERT_TRUE(hub.Subscribe(5, Subscriber::Handle, &s));
    EXPECT_FALSE(hub.Subscribe(5, Subscriber::Handle, &s));
    EXPECT_TRUE(hub.Subscribe(5, OtherHandler, &s));
    EXPECT_FALSE(hub.Subscribe(EventHub::kTypes, Subscriber::Handle, &s));
    EXPECT_FALSE(hub.Subscribe(-1, Subscriber::Handle, &s));
    EXPECT_FALSE(hub.Unsubscribe(5, Subscriber::Handle, &subscribers[1]));
}

TEST_F(EventHubTest, CountsPendingEventsUntilDelivered) {
    EventHub detached;
    EXPECT_FALSE(detached.Post(1, 0));
    EXPECT_EQ(detached.Pending(), 0);

    Subscriber s;
    hub.Subscribe(1, Subscriber::Handle, &s);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(hub.Post(1, quint64(i)));
    }
    EXPECT_EQ(hub.Pending(), 3);
    EXPECT_TRUE(s.events.empty());  // never delivered inside Post
    Drain();
    EXPECT_EQ(hub.Pending(), 0);
    EXPECT_EQ(s.events.size(), 3u);

    // Types without slots still travel (the owner accepts them) but reach nobody.
    EXPECT_TRUE(hub.Post(EventHub::kLastMessage - EventHub::kBaseMessage, 0));
    EXPECT_FALSE(hub.Post(EventHub::kLastMessage - EventHub::kBaseMessage + 1, 0));
    EXPECT_FALSE(hub.Post(-1, 0));
    Drain();
    EXPECT_EQ(hub.Pending(), 0);
}

TEST_F(EventHubTest, WorkerThreadsPostAndDeliveryHappensOnTheUserInterfaceThread) {
    Subscriber s;
    hub.Subscribe(6, Subscriber::Handle, &s);
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                hub.Post(6, quint64(t * kEach + i));
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(hub.Pending(), kThreads * kEach);
    Drain();
    EXPECT_EQ(hub.Pending(), 0);
    EXPECT_EQ(s.events.size(), size_t(kThreads * kEach));
    EXPECT_TRUE(s.onUiThread);
}

// A handler that unsubscribes another subscriber while an event is being delivered,
// as a page would when it closes another one.
struct Unsubscriber {
    EventHub* hub;
    Subscriber* victim;
    static bool Handle(void* context, const HubEvent&) {
        auto* self = static_cast<Unsubscriber*>(context);
        self->hub->Unsubscribe(1, Subscriber::Handle, self->victim);
        return true;
    }
};

TEST_F(EventHubTest, SkipsAHandlerUnsubscribedDuringDelivery) {
    Subscriber victim;
    Unsubscriber killer{&hub, &victim};
    hub.Subscribe(1, Unsubscriber::Handle, &killer);
    hub.Subscribe(1, Subscriber::Handle, &victim);
    HubEvent event;
    event.type = 1;
    EXPECT_TRUE(hub.Deliver(event));
    EXPECT_TRUE(victim.events.empty());
}

TEST_F(EventHubTest, DropsEventsQueuedForAFormerOwner) {
    Subscriber s;
    hub.Subscribe(1, Subscriber::Handle, &s);
    ASSERT_TRUE(hub.Post(1, 0));
    hub.SetOwner(nullptr);
    EXPECT_EQ(hub.Pending(), 0);
    EXPECT_FALSE(hub.Post(1, 0));
    Drain();
    EXPECT_TRUE(s.events.empty());
}

struct JobCounter {
    int runs = 0;
    uint32_t lastKey = 0;
    static void Run(void* context, uint32_t key) {
        auto* self = static_cast<JobCounter*>(context);
        ++self->runs;
        self->lastKey = key;
    }
};

TEST_F(EventHubTest, JobsRunEveryTimeTheirPeriodElapses) {
    JobCounter everySecond, everyTwo, everyThree;
    ASSERT_TRUE(hub.AddJob(1, JobCounter::Run, 1, &everySecond));
    ASSERT_TRUE(hub.AddJob(2, JobCounter::Run, 2, &everyTwo));
    ASSERT_TRUE(hub.AddJob(3, JobCounter::Run, 3, &everyThree));
    std::vector<int> twos;
    for (int second = 1; second <= 6; ++second) {
        hub.Tick();
        twos.push_back(everyTwo.runs);
    }
    EXPECT_EQ(everySecond.runs, 6);
    EXPECT_EQ(twos, (std::vector<int>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(everyThree.runs, 2);
    EXPECT_EQ(everyThree.lastKey, 3u);

    ASSERT_TRUE(hub.RemoveJob(2, JobCounter::Run, &everyTwo));
    EXPECT_FALSE(hub.RemoveJob(2, JobCounter::Run, &everyTwo));
    hub.Tick();
    hub.Tick();
    EXPECT_EQ(everyTwo.runs, 3);
    EXPECT_FALSE(hub.AddJob(4, JobCounter::Run, 0, &everyTwo));
}

TEST_F(EventHubTest, RefusesTheHundredTwentyNinthJob) {
    JobCounter counter;
    for (int i = 0; i < EventHub::kMaxJobs; ++i) {
        ASSERT_TRUE(hub.AddJob(uint32_t(i), JobCounter::Run, 1, &counter)) << i;
    }
    EXPECT_FALSE(hub.AddJob(999, JobCounter::Run, 1, &counter));
    hub.Tick();
    EXPECT_EQ(counter.runs, EventHub::kMaxJobs);
}

TEST_F(EventHubTest, TheJobClockTicksOnceASecondWhileThereIsAnOwner) {
    JobCounter counter;
    hub.AddJob(7, JobCounter::Run, 1, &counter);
    QEventLoop loop;
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(counter.runs, 2);
}

}  // namespace
