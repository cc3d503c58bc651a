#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>

#include "HandOver.h"
#include "WakeEvent.h"

// What one started worker thread shares with its owner: the stop flag, the wake event
// and the way back to the user-interface thread. The thread body gets it by reference;
// it lives as long as the thread does, also when the owner has abandoned the thread.
class WorkerRun {
  public:
    WorkerRun(QObject* receiver, std::shared_ptr<WakeEvent> wake, bool suspended);

    // Thread bodies check this between units of work and after every wait.
    bool StopRequested() const { return stop_.load(); }

    // Waits at most `timeoutMs` for the wake event; a run without one waits for a stop
    // request instead. True when woken before the time-out; true at once after a stop
    // request.
    bool Wait(int timeoutMs);

    // Sleeps `ms`, ending early on a stop request. True when it ended early.
    bool Sleep(int ms);

    // The wake event, or nullptr when the thread was started without one.
    WakeEvent* Event() const { return wake_.get(); }

    // Hands `record` to `method` of the receiver given to WorkerThread::Start, called
    // later on the receiver's thread. The record is dropped (and freed) when the receiver
    // is gone or the owner has abandoned this thread; false then.
    template <class Receiver, class Record>
    bool Post(void (Receiver::*method)(std::unique_ptr<Record>), std::unique_ptr<Record> record);

  private:
    friend class WorkerThread;

    void RequestStop();
    void Resume();
    bool AwaitResume();
    void MarkEnded();
    bool WaitEnded(std::chrono::milliseconds timeout);
    bool Running() const;
    void DropPosts();

    std::atomic<bool> stop_ = false;
    const std::shared_ptr<WakeEvent> wake_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool suspended_;
    bool running_ = true;
    QObject* receiver_;  // nullptr once posts are dropped
};

template <class Receiver, class Record>
bool WorkerRun::Post(void (Receiver::*method)(std::unique_ptr<Record>), std::unique_ptr<Record> record) {
    static_assert(std::is_base_of_v<QObject, Receiver>);
    std::lock_guard lock(mutex_);
    // Holding the lock keeps the receiver alive here: its destroyed() signal clears
    // receiver_ under the same lock. Once queued, Qt discards the call if the receiver
    // is deleted before delivery, and the record with it.
    if (receiver_ == nullptr) {
        return false;
    }
    QMetaObject::invokeMethod(receiver_, HandOver([receiver = receiver_, method, record = std::move(record)]() mutable {
                                  if (auto* target = dynamic_cast<Receiver*>(receiver)) {
                                      (target->*method)(std::move(record));
                                  }
                              }),
                              Qt::QueuedConnection);
    return true;
}
