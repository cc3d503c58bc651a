#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "HubEvent.h"
#include "HubSubscriber.h"

// The main window's notification hub. Pages and workers post events; on the
// user-interface thread the hub calls every subscriber of the event's type, in
// subscription order. It also runs periodic jobs from a one-second clock.
//
// Post may be called from any thread; everything else belongs to the user-interface
// thread (subscribing from a worker is safe but pointless, as delivery happens there).
class EventHub {
  public:
    static constexpr int kTypes = 9;
    static constexpr int kSlots = 64;
    static constexpr int kMaxJobs = 128;
    // The owner accepts event messages from kBaseMessage to kLastMessage, so a type is
    // at most kLastMessage - kBaseMessage; only types below kTypes can have handlers.
    static constexpr int kBaseMessage = 11024;
    static constexpr int kLastMessage = 21024;

    EventHub() = default;
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // The process-wide hub the program's pages use.
    static EventHub& Instance();

    // The user-interface object whose thread receives posted events (the main window);
    // also starts the one-second job clock. Null detaches: later posts are refused.
    // Events still queued when the owner changes, the owner is destroyed or the hub is
    // destroyed are dropped. While workers may post, detach before destroying the owner.
    void SetOwner(QObject* owner);

    // Refused for a type without slots, a subscriber already subscribed to the type, or
    // a full type.
    bool Subscribe(int type, HubSubscriber* subscriber);
    bool Unsubscribe(int type, HubSubscriber* subscriber);

    // Queues an event for the owner's thread; `target` null = every subscriber of the
    // type, else only the subscriber `target`. False without an owner
    // or for a type outside 0 to kLastMessage - kBaseMessage.
    bool Post(int type, quint64 param, const HubSubscriber* target = nullptr);
    // The same for an event that carries text.
    bool PostObject(HubEvent event, const HubSubscriber* target = nullptr);
    // Events posted and not yet delivered.
    int Pending() const { return pending_.load(); }

    // Calls the subscribers now. True only when at least one ran and all returned true.
    bool Deliver(const HubEvent& event, const HubSubscriber* target = nullptr);

    // `subscriber`'s OnHubJob(key) runs every `periodSeconds` seconds of the job clock.
    // Refused for a period below one second or when kMaxJobs jobs are registered.
    bool AddJob(uint32_t key, HubSubscriber* subscriber, int periodSeconds);
    bool RemoveJob(uint32_t key, HubSubscriber* subscriber);
    // One second of the job clock: every job whose elapsed seconds reach its period runs
    // and starts counting again.
    void Tick();

  private:
    struct Job {
        uint32_t key = 0;
        HubSubscriber* subscriber = nullptr;
        int period = 1;
        int elapsed = 0;
    };

    bool IsSubscribed(int type, const HubSubscriber* subscriber) const;
    bool HasJob(const Job& job) const;

    mutable QMutex handlersMutex_;
    std::array<std::vector<HubSubscriber*>, kTypes> slots_;
    mutable QMutex jobsMutex_;
    std::vector<Job> jobs_;
    // Guards the receiver while a worker posts to it, so it cannot go away halfway.
    QMutex ownerMutex_;
    // A child of the owner that queued events are sent to and that holds the job
    // clock; deleting it drops whatever is still queued.
    QPointer<QObject> receiver_;
    std::atomic<int> pending_{0};
};
