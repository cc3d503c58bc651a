/*
 * Routes integer-typed events from posting threads to subscribers on the owner's thread, and runs
 * periodic jobs. Posting queues a lambda onto a receiver object parented to the owner; when the
 * owner's event loop runs that lambda, Deliver calls the subscribers listed for the event's type.
 * SetOwner creates the receiver together with a one-second timer that calls Tick. Three mutexes
 * separately guard the subscriber lists, the job list and the receiver, and pending_ counts queued
 * deliveries.
 */
#include "EventHub.h"

#include <QMutexLocker>
#include <QTimer>
#include <algorithm>

#include "HandOver.h"

EventHub::~EventHub() {
    SetOwner(nullptr);
}

EventHub& EventHub::Instance() {
    static EventHub hub;
    return hub;
}

void EventHub::SetOwner(QObject* owner) {
    QMutexLocker lock(&ownerMutex_);
    // Deleting the receiver also deletes its timer and the queued calls addressed to it, which is
    // why the count starts again at zero.
    delete receiver_.data();
    pending_ = 0;  // whatever was queued for the old receiver is gone with it
    if (owner) {
        receiver_ = new QObject(owner);
        auto* clock = new QTimer(receiver_);
        QObject::connect(clock, &QTimer::timeout, [this] { Tick(); });
        clock->start(1000);
    }
}

bool EventHub::Subscribe(int type, HubSubscriber* subscriber) {
    if (type < 0 || type >= kTypes || !subscriber) {
        return false;
    }
    QMutexLocker lock(&handlersMutex_);
    std::vector<HubSubscriber*>& list = slots_[size_t(type)];
    // A subscriber already listed for the type is refused, as is any subscriber beyond kSlots (64)
    // for one type.
    if (std::find(list.begin(), list.end(), subscriber) != list.end() || list.size() >= size_t(kSlots)) {
        return false;
    }
    list.push_back(subscriber);
    return true;
}

bool EventHub::Unsubscribe(int type, HubSubscriber* subscriber) {
    if (type < 0 || type >= kTypes) {
        return false;
    }
    QMutexLocker lock(&handlersMutex_);
    std::vector<HubSubscriber*>& list = slots_[size_t(type)];
    auto it = std::find(list.begin(), list.end(), subscriber);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

bool EventHub::Post(int type, quint64 param, const HubSubscriber* target) {
    HubEvent event;
    event.type = type;
    event.param = param;
    return PostObject(std::move(event), target);
}

bool EventHub::PostObject(HubEvent event, const HubSubscriber* target) {
    if (event.type < 0 || event.type > kLastMessage - kBaseMessage) {
        return false;
    }
    // Held across the queueing, so SetOwner cannot delete the receiver between the null check and
    // invokeMethod.
    QMutexLocker lock(&ownerMutex_);
    if (!receiver_) {
        return false;
    }
    // Counted before queueing, because the queued call may run on the owner's thread, and
    // decrement the count, before invokeMethod returns here.
    ++pending_;
    bool queued = QMetaObject::invokeMethod(receiver_, HandOver([this, event = std::move(event), target] {
                                                --pending_;
                                                Deliver(event, target);
                                            }),
                                            Qt::QueuedConnection);
    if (!queued) {
        --pending_;
    }
    return queued;
}

bool EventHub::Deliver(const HubEvent& event, const HubSubscriber* target) {
    if (event.type < 0 || event.type >= kTypes) {
        return false;
    }
    std::vector<HubSubscriber*> list;
    {
        QMutexLocker lock(&handlersMutex_);
        // A copy, so subscribers may subscribe or unsubscribe during delivery without disturbing
        // this loop.
        list = slots_[size_t(event.type)];
    }
    bool ran = false;
    bool allTrue = true;
    for (HubSubscriber* subscriber : list) {
        if (target && subscriber != target) {
            continue;
        }
        // An earlier subscriber may have unsubscribed this one (a page closing another);
        // it may be gone, so it must not be called.
        if (!IsSubscribed(event.type, subscriber)) {
            continue;
        }
        ran = true;
        // The call comes before && so every subscriber runs even after one has returned false;
        // e.g. true then false gives false.
        allTrue = subscriber->OnHubEvent(event) && allTrue;
    }
    return ran && allTrue;
}

bool EventHub::IsSubscribed(int type, const HubSubscriber* subscriber) const {
    QMutexLocker lock(&handlersMutex_);
    // Deliver has already checked type against kTypes before calling this.
    const std::vector<HubSubscriber*>& list = slots_[size_t(type)];
    return std::find(list.begin(), list.end(), subscriber) != list.end();
}

bool EventHub::AddJob(uint32_t key, HubSubscriber* subscriber, int periodSeconds) {
    if (!subscriber || periodSeconds < 1) {
        return false;
    }
    QMutexLocker lock(&jobsMutex_);
    if (jobs_.size() >= size_t(kMaxJobs)) {
        return false;
    }
    // The same key and subscriber may be added twice; RemoveJob then removes only the earlier
    // entry.
    jobs_.push_back({key, subscriber, periodSeconds, 0});
    return true;
}

bool EventHub::RemoveJob(uint32_t key, HubSubscriber* subscriber) {
    QMutexLocker lock(&jobsMutex_);
    auto it = std::find_if(jobs_.begin(), jobs_.end(),
                           [&](const Job& j) { return j.key == key && j.subscriber == subscriber; });
    if (it == jobs_.end()) {
        return false;
    }
    jobs_.erase(it);
    return true;
}

bool EventHub::HasJob(const Job& job) const {
    QMutexLocker lock(&jobsMutex_);
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [&](const Job& j) { return j.key == job.key && j.subscriber == job.subscriber; });
}

void EventHub::Tick() {
    std::vector<Job> due;
    {
        QMutexLocker lock(&jobsMutex_);
        for (Job& job : jobs_) {
            // E.g. a period of 3 runs on the third, sixth and ninth ticks.
            if (++job.elapsed >= job.period) {
                job.elapsed = 0;
                due.push_back(job);
            }
        }
    }
    // Called without the lock, so a job may add or remove jobs (itself included).
    for (const Job& job : due) {
        // Skips a job that an earlier job in this tick has removed.
        if (HasJob(job)) {
            job.subscriber->OnHubJob(job.key);
        }
    }
}
