#include "WorkerRun.h"

WorkerRun::WorkerRun(QObject* receiver, std::shared_ptr<WakeEvent> wake, bool suspended)
    : wake_(std::move(wake)), suspended_(suspended), receiver_(receiver) {}

bool WorkerRun::Wait(int timeoutMs) {
    if (StopRequested()) {
        return true;
    }
    if (wake_ == nullptr) {
        return Sleep(timeoutMs);
    }
    return wake_->Wait(std::chrono::milliseconds(timeoutMs));
}

bool WorkerRun::Sleep(int ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void WorkerRun::RequestStop() {
    {
        // Under the lock, so a Sleep or AwaitResume cannot miss it between test and wait.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
}

void WorkerRun::Resume() {
    {
        std::lock_guard lock(mutex_);
        suspended_ = false;
    }
    changed_.notify_all();
}

bool WorkerRun::AwaitResume() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !suspended_ || stop_.load(); });
    return !suspended_;
}

void WorkerRun::MarkEnded() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    changed_.notify_all();
}

bool WorkerRun::WaitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !running_; });
}

bool WorkerRun::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void WorkerRun::DropPosts() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}
