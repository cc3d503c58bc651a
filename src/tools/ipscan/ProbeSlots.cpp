#include "ProbeSlots.h"

namespace {

// A stop request of the thread's own WorkerRun does not notify our conditions; each wait
// looks at it at least this often. Stop (the probe's End) ends the waits at once.
constexpr std::chrono::milliseconds kSlotsStopCheck{100};

}  // namespace

template <class Ready>
void ProbeSlots::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, const WorkerRun& run,
                      Ready ready) {
    while (!ready() && !Stopping(run)) {
        changed.wait_for(lock, kSlotsStopCheck);
    }
}

bool ProbeSlots::AwaitRoom(const WorkerRun& run) {
    std::unique_lock lock(mutex_);
    if (inFlight_ >= kCount) {
        Wait(lock, roomOrFree_, run, [this] { return inFlight_ < limits_.resumeBelow; });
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
    {
        std::lock_guard lock(mutex_);
        held_[size_t(slot)].store(true);
        ++inFlight_;
    }
    due_.notify_one();
}

void ProbeSlots::AwaitFree(const WorkerRun& run, std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    dueAt_ = 1;
    due_.notify_one();
    const uint64_t before = frees_;
    roomOrFree_.wait_for(lock, most, [&] { return frees_ != before || Stopping(run); });
}

void ProbeSlots::SenderEnded() {
    {
        std::lock_guard lock(mutex_);
        senderEnded_ = true;
    }
    due_.notify_one();
}

bool ProbeSlots::AwaitDue(const WorkerRun& run) {
    std::unique_lock lock(mutex_);
    Wait(lock, due_, run, [this] { return inFlight_ >= dueAt_ || senderEnded_; });
    dueAt_ = 1;
    return inFlight_ > 0 && !Stopping(run);
}

void ProbeSlots::Free(int slot) {
    {
        std::lock_guard lock(mutex_);
        held_[size_t(slot)].store(false);
        --inFlight_;
        ++frees_;
    }
    roomOrFree_.notify_one();
}

bool ProbeSlots::Drained() const {
    std::lock_guard lock(mutex_);
    return senderEnded_ && inFlight_ == 0;
}

int ProbeSlots::InFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

void ProbeSlots::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    roomOrFree_.notify_all();
    due_.notify_all();
}
