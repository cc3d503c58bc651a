#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// An auto-reset event: one Set lets exactly one Wait through, the waiting one or the next.
class WakeEvent {
  public:
    void Set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_one();
    }

    void Reset() {
        std::lock_guard lock(mutex_);
        set_ = false;
    }

    // True when the event was set (the wait resets it again), false after the time-out.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return set_; })) {
            return false;
        }
        set_ = false;
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};
