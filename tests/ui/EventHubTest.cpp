/*
 * Tests EventHub, which queues events posted from any thread to an owner QObject. On that object's
 * thread it hands each event to the subscribers of its type, in the order they subscribed, or to
 * one targeted subscriber. The fixture sets an owner before anything is posted, and Drain runs the
 * queued deliveries with processEvents. Deliver is also called directly where the combined answer
 * of the handlers matters. Further tests cover the per-type subscription cap, pending counts, what
 * dropping the owner does, periodic jobs driven by Tick, and the owner's one-second clock.
 */
#include "EventHub.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>
#include <thread>
#include <vector>

#include "TestApp.h"

namespace {

// A subscriber that records what reached it and answers as told.
struct Subscriber : HubSubscriber {
    int id = 0;
    bool answer = true;
    std::vector<int>* log = nullptr;
    std::vector<HubEvent> events;
    // Stays true only while every call ran on the thread of the object TestApp returns; one call
    // from elsewhere clears it for good.
    bool onUiThread = true;

    // Keeps a copy of each event, logs its id into the shared log when one is set, and answers as
    // configured.
    bool OnHubEvent(const HubEvent& event) override {
        events.push_back(event);
        onUiThread = onUiThread && QThread::currentThread() == TestApp().thread();
        if (log) {
            log->push_back(id);
        }
        return answer;
    }
};

class EventHubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        // Posting needs an owner; a hub without one refuses Post.
        hub.SetOwner(&owner);
    }
    // Posted events are delivered only by the event loop, so tests call this before looking at
    // what arrived.
    static void Drain() { QCoreApplication::processEvents(); }

    QObject owner;
    EventHub hub;
};

TEST_F(EventHubTest, DeliversInSubscriptionOrderToAllOrToTheTarget) {
    std::vector<int> log;
    Subscriber a, b, c;
    // Gives the three subscribers ids 1 to 3 and one shared log, so the log shows the order of
    // delivery.
    for (auto [s, id] : {std::pair{&a, 1}, std::pair{&b, 2}, std::pair{&c, 3}}) {
        s->id = id;
        s->log = &log;
    }
    // Subscribed in the order b, a, c, so delivery order 2, 1, 3 shows that subscription order
    // counts, not declaration order.
    ASSERT_TRUE(hub.Subscribe(HubEvent::kPingAddress, &b));
    ASSERT_TRUE(hub.Subscribe(HubEvent::kPingAddress, &a));
    ASSERT_TRUE(hub.Subscribe(HubEvent::kPingAddress, &c));
    // Only a also takes history-changed events, so the PostObject below must reach a alone.
    ASSERT_TRUE(hub.Subscribe(HubEvent::kHistoryChanged, &a));

    // The parameter is carried as an opaque number and must come back unchanged.
    ASSERT_TRUE(hub.Post(HubEvent::kPingAddress, 0x0164A8C6));
    Drain();
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].type, HubEvent::kPingAddress);
    EXPECT_EQ(c.events[0].param, 0x0164A8C6u);

    log.clear();
    // The third argument targets c, so the other two subscribers of the type are skipped.
    ASSERT_TRUE(hub.Post(HubEvent::kPingAddress, 5, &c));
    Drain();
    EXPECT_EQ(log, (std::vector<int>{3}));

    log.clear();
    HubEvent changed;
    changed.type = HubEvent::kHistoryChanged;
    changed.text = "HostNameIPList";
    // PostObject carries a whole event, text included, rather than only a type and a number.
    ASSERT_TRUE(hub.PostObject(changed));
    Drain();
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(a.events.back().text, "HostNameIPList");
}

// A page is a QObject first and a subscriber second, so the subscriber is not at the
// page's own address; a target must still find it.
TEST_F(EventHubTest, TargetsASubscriberThatIsPartOfALargerObject) {
    // Subscriber is the second base, so a Page's subscriber part sits at an offset from the Page
    // itself.
    struct Page : QObject, Subscriber {};
    Page page, other;
    ASSERT_TRUE(hub.Subscribe(HubEvent::kPingAddress, &page));
    ASSERT_TRUE(hub.Subscribe(HubEvent::kPingAddress, &other));
    ASSERT_TRUE(hub.Post(HubEvent::kPingAddress, 9, &page));
    Drain();
    ASSERT_EQ(page.events.size(), 1u);
    EXPECT_EQ(page.events[0].param, 9u);
    EXPECT_TRUE(other.events.empty());
}

// One row of the Deliver table: how each subscriber answers, which one is targeted, and the
// expected result.
struct DeliveryCase {
    const char* name;
    std::vector<bool> answers;  // one subscriber per answer
    int target;                 // index of the targeted subscriber, -1 = all, 99 = one not subscribed
    bool expected;
};

class EventHubDeliveryTest : public EventHubTest, public ::testing::WithParamInterface<DeliveryCase> {};

// Deliver is true only when at least one handler ran and every handler that ran answered true.
TEST_P(EventHubDeliveryTest, ReportsTrueOnlyWhenSomeHandlerRanAndAllSaidTrue) {
    const DeliveryCase& c = GetParam();
    std::vector<Subscriber> subscribers(c.answers.size());
    for (size_t i = 0; i < subscribers.size(); ++i) {
        subscribers[i].answer = c.answers[i];
        // Type 4 is arbitrary; every subscriber of a case shares it.
        hub.Subscribe(4, &subscribers[i]);
    }
    Subscriber stranger;
    // -1 maps to a null target, meaning every subscriber. 99 maps to a subscriber that never
    // subscribed.
    const HubSubscriber* target = c.target < 0 ? nullptr : c.target == 99 ? &stranger : &subscribers[size_t(c.target)];
    HubEvent event;
    event.type = 4;
    EXPECT_EQ(hub.Deliver(event, target), c.expected);
}

// In TargetTrue the first subscriber would answer false, but only the targeted second one runs, so
// the result is true. NoSubscriber is false because no handler ran.
INSTANTIATE_TEST_SUITE_P(Cases, EventHubDeliveryTest,
                         ::testing::Values(DeliveryCase{"AllTrue", {true, true, true}, -1, true},
                                           DeliveryCase{"OneFalse", {true, false, true}, -1, false},
                                           DeliveryCase{"NoSubscriber", {}, -1, false},
                                           DeliveryCase{"TargetTrue", {false, true}, 1, true},
                                           DeliveryCase{"TargetFalse", {true, false}, 1, false},
                                           DeliveryCase{"TargetNotSubscribed", {true}, 99, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each type holds at most 64 subscribers. Subscribers are stored by pointer, so the vector is
// sized once and never reallocates.
TEST_F(EventHubTest, RefusesTheSixtyFifthSubscriptionAndRepeatedPairs) {
    std::vector<Subscriber> subscribers(65);
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(hub.Subscribe(1, &subscribers[size_t(i)])) << i;
    }
    EXPECT_FALSE(hub.Subscribe(1, &subscribers.back()));
    // Another type has slots of its own.
    EXPECT_TRUE(hub.Subscribe(6, &subscribers.back()));
    // Freeing a slot makes room again.
    ASSERT_TRUE(hub.Unsubscribe(1, &subscribers[0]));
    EXPECT_TRUE(hub.Subscribe(1, &subscribers.back()));

    Subscriber s;
    ASSERT_TRUE(hub.Subscribe(5, &s));
    EXPECT_FALSE(hub.Subscribe(5, &s));
    // kTypes is one past the last valid type and is refused just like -1.
    EXPECT_FALSE(hub.Subscribe(EventHub::kTypes, &s));
    EXPECT_FALSE(hub.Subscribe(-1, &s));
    // Unsubscribing a pair that was never subscribed fails rather than being ignored.
    EXPECT_FALSE(hub.Unsubscribe(5, &subscribers[1]));
}

TEST_F(EventHubTest, CountsPendingEventsUntilDelivered) {
    // A hub with no owner refuses Post and counts nothing as pending.
    EventHub detached;
    EXPECT_FALSE(detached.Post(1, 0));
    EXPECT_EQ(detached.Pending(), 0);

    Subscriber s;
    hub.Subscribe(1, &s);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(hub.Post(1, quint64(i)));
    }
    // Pending counts posted events until the event loop delivers them.
    EXPECT_EQ(hub.Pending(), 3);
    EXPECT_TRUE(s.events.empty());  // never delivered inside Post
    Drain();
    EXPECT_EQ(hub.Pending(), 0);
    EXPECT_EQ(s.events.size(), 3u);

    // Types without slots still travel (the owner accepts them) but reach nobody.
    EXPECT_TRUE(hub.Post(EventHub::kLastMessage - EventHub::kBaseMessage, 0));
    // A type is accepted while kBaseMessage plus the type stays within kLastMessage, so
    // kLastMessage - kBaseMessage is the largest accepted type and one more is refused.
    EXPECT_FALSE(hub.Post(EventHub::kLastMessage - EventHub::kBaseMessage + 1, 0));
    EXPECT_FALSE(hub.Post(-1, 0));
    Drain();
    EXPECT_EQ(hub.Pending(), 0);
}

// Four threads post 250 events each. They are joined before draining, so all 1000 events must be
// queued before any is delivered, and delivery must happen on the test's thread.
TEST_F(EventHubTest, WorkerThreadsPostAndDeliveryHappensOnTheUserInterfaceThread) {
    Subscriber s;
    hub.Subscribe(6, &s);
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
struct Unsubscriber : HubSubscriber {
    Unsubscriber(EventHub* h, Subscriber* v) : hub(h), victim(v) {}
    bool OnHubEvent(const HubEvent&) override {
        hub->Unsubscribe(1, victim);
        return true;
    }
    EventHub* hub;
    Subscriber* victim;
};

// The killer subscribed first, so it runs first and removes the victim before the victim's turn.
// Deliver stays true because the one handler that ran answered true.
TEST_F(EventHubTest, SkipsAHandlerUnsubscribedDuringDelivery) {
    Subscriber victim;
    Unsubscriber killer{&hub, &victim};
    hub.Subscribe(1, &killer);
    hub.Subscribe(1, &victim);
    HubEvent event;
    event.type = 1;
    EXPECT_TRUE(hub.Deliver(event));
    EXPECT_TRUE(victim.events.empty());
}

TEST_F(EventHubTest, DropsEventsQueuedForAFormerOwner) {
    Subscriber s;
    hub.Subscribe(1, &s);
    ASSERT_TRUE(hub.Post(1, 0));
    // Clearing the owner discards what was queued for it, so the pending count drops to 0 and
    // later posts are refused.
    hub.SetOwner(nullptr);
    EXPECT_EQ(hub.Pending(), 0);
    EXPECT_FALSE(hub.Post(1, 0));
    Drain();
    EXPECT_TRUE(s.events.empty());
}

// Counts the jobs run on it and keeps the key of the last one.
struct JobCounter : HubSubscriber {
    int runs = 0;
    uint32_t lastKey = 0;
    void OnHubJob(uint32_t key) override {
        ++runs;
        lastKey = key;
    }
};

// Each Tick stands for one second, and a job with period p runs on every p-th tick. The two-second
// job runs on ticks 2, 4 and 6, so after each tick its count reads 0,1,1,2,2,3. The three-second
// job runs on ticks 3 and 6.
TEST_F(EventHubTest, JobsRunEveryTimeTheirPeriodElapses) {
    JobCounter everySecond, everyTwo, everyThree;
    ASSERT_TRUE(hub.AddJob(1, &everySecond, 1));
    ASSERT_TRUE(hub.AddJob(2, &everyTwo, 2));
    ASSERT_TRUE(hub.AddJob(3, &everyThree, 3));
    std::vector<int> twos;
    for (int second = 1; second <= 6; ++second) {
        hub.Tick();
        twos.push_back(everyTwo.runs);
    }
    EXPECT_EQ(everySecond.runs, 6);
    EXPECT_EQ(twos, (std::vector<int>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(everyThree.runs, 2);
    EXPECT_EQ(everyThree.lastKey, 3u);

    // A job can be removed once; a second removal fails. The next two ticks leave its count at 3,
    // and a period of 0 is refused.
    ASSERT_TRUE(hub.RemoveJob(2, &everyTwo));
    EXPECT_FALSE(hub.RemoveJob(2, &everyTwo));
    hub.Tick();
    hub.Tick();
    EXPECT_EQ(everyTwo.runs, 3);
    EXPECT_FALSE(hub.AddJob(4, &everyTwo, 0));
}

// The hub holds at most 128 jobs. They share one counter, so a single Tick runs each of them once
// and the count reaches 128.
TEST_F(EventHubTest, RefusesTheHundredTwentyNinthJob) {
    JobCounter counter;
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(hub.AddJob(uint32_t(i), &counter, 1)) << i;
    }
    EXPECT_FALSE(hub.AddJob(999, &counter, 1));
    hub.Tick();
    EXPECT_EQ(counter.runs, 128);
}

// The clock's ticks themselves are Tick() (above); here only that the owner holds a
// one-second clock, and that it goes with the owner.
TEST_F(EventHubTest, TheOwnerHoldsAOneSecondJobClock) {
    // SetOwner creates the clock as a child QTimer of the owner: active, repeating, every 1000 ms.
    // Clearing the owner deletes it.
    const QTimer* clock = owner.findChild<QTimer*>();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isActive());
    EXPECT_EQ(clock->interval(), 1000);
    EXPECT_FALSE(clock->isSingleShot());
    hub.SetOwner(nullptr);
    EXPECT_EQ(owner.findChild<QTimer*>(), nullptr);
}

}  // namespace
