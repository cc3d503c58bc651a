#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A page's proof that its user-interface thread never waits on a service: a fake's call
// is held (HeldCall) while the stall watch (StallWatch) times the gaps between the
// window's own timer ticks.

// A fake's call held on the thread that makes it until the test lets it go, as a password
// prompt, a slow helper or a dead server holds the real one. A page that made the call on
// its own thread would wait out kLimit there instead of hanging the test; the stall watch
// sees that.
// The mutex also orders what the test does to the fake while the call is held before
// what the call does next.
class HeldCall {
  public:
    static constexpr std::chrono::seconds kLimit{5};

    // The fake's hook.
    void Hold() {
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.wait_for(lock, kLimit, [this] { return released_; });
    }
    int Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool released_ = false;
};

// Ticks every 10 ms on the user-interface thread from its making and keeps the longest
// time between two ticks: how long the window would not have answered the user.
class StallWatch {
  public:
    StallWatch() {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start();
    }
    qint64 LongestMs() const { return longest_; }

  private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};
