#include "ProbeSlots.h"

namespace {

// A stop request of the thread's own WorkerRun does not notify our conditions; each wait
// looks at it at least this often. Stop (the probe's End) ends the waits at once.
constexpr std::chrono::milliseconds kSlotsStopCheck{100};

}  // namespace

template <class Ready>
void ProbeSlots::Sleep(std::condition_variable& changed, const WorkerRun& run, Ready ready) {
    std::unique_lock lock(mutex_);
    while (!ready() && !Stopping(run)) {
        changed.wait_for(lock, kSlotsStopCheck);
    }
}

void ProbeSlots::Wake(std::condition_variable& changed, bool all) {
    // A waiter that has not seen the change yet holds the lock until it sleeps: taking the
    // lock once makes sure it sleeps, so that the notification reaches it.
    { std::lock_guard lock(mutex_); }
    if (all) {
        changed.notify_all();
    } else {
        changed.notify_one();
    }
}

bool ProbeSlots::AwaitRoom(const WorkerRun& run) {
    // Only this thread raises the count: below kCount there is room, and it stays.
    if (inFlight_ >= kCount) {
        senderWakesBelow_ = limits_.resumeBelow;
        Sleep(roomOrFree_, run, [this] { return inFlight_ < limits_.resumeBelow; });
        senderWakesBelow_ = 0;
    }
    return !Stopping(run);
}

int ProbeSlots::FreeSlot() {
    for (size_t k = 0; k < held_.size(); ++k) {
        const size_t i = (nextSlot_ + k) % held_.size();
        if (!held_[i].load()) {
            nextSlot_ = i + 1;
            return int(i);
        }
    }
    return -1;
}

void ProbeSlots::Fill(int slot) {
    held_[size_t(slot)] = true;  // before the count, so a receiver that sees the count sees the slot
    const int now = ++inFlight_;
    if (receiverWaits_ && now >= dueAt_) {
        Wake(due_);
    }
}

void ProbeSlots::AwaitFree(const WorkerRun& run, std::chrono::milliseconds most) {
    const uint64_t before = frees_;
    senderWakesBelow_ = kCount + 1;  // any free
    dueAt_ = 1;
    if (receiverWaits_ && inFlight_ > 0) {
        Wake(due_);
    }
    {
        std::unique_lock lock(mutex_);
        roomOrFree_.wait_for(lock, most, [&] { return frees_ != before || Stopping(run); });
    }
    senderWakesBelow_ = 0;
}

void ProbeSlots::SenderEnded() {
    senderEnded_ = true;
    if (receiverWaits_) {
        Wake(due_);
    }
}

bool ProbeSlots::AwaitDue(const WorkerRun& run) {
    const auto due = [this] { return inFlight_ >= dueAt_ || senderEnded_; };
    if (!due()) {
        receiverWaits_ = true;
        Sleep(due_, run, due);
        receiverWaits_ = false;
    }
    dueAt_ = 1;
    return inFlight_ > 0 && !Stopping(run);
}

void ProbeSlots::Free(int slot) {
    held_[size_t(slot)] = false;  // before the count, so a sender that sees room finds it
    const int now = --inFlight_;
    ++frees_;
    if (now < senderWakesBelow_) {
        Wake(roomOrFree_);
    }
}

void ProbeSlots::Stop() {
    stopped_ = true;
    Wake(roomOrFree_, true);
    Wake(due_, true);
}
