#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "WorkerRun.h"

// The slots of a probe that sends on one thread and receives on another (the NetBIOS and
// the TCP port probe). The sending thread fills a free slot with a request in flight and
// hands it over; from then on the slot is the receiving thread's, which looks at its held
// slots in passes and frees each when its answer has come or its time is up. What a slot
// carries is the probe's own, in an array of its own indexed by slot; this class keeps
// which slots are held, how many, and who waits for whom.
//
// The count and what each thread waits for are atomics, so filling and freeing a slot
// take no lock: a waiting thread first says what it waits for, then looks at the count a
// last time before it sleeps; a thread that changes the count first changes it, then looks
// for a waiting thread whose wait is over, and wakes it. All of these are sequentially
// consistent, so of two that cross, one sees the other: the waiter the new count, or the
// changer the waiter. Nobody sleeps through a change it waits for, however the two threads
// interleave, and a change wakes nobody whose wait it does not end.
class ProbeSlots {
  public:
    static constexpr int kCount = 512;

    struct Limits {
        // Held slots before the receiver's first pass (or the sender's end, or its lack of
        // descriptors): a pass over a handful of slots would mostly find no answer yet.
        // From the first pass on, one held slot is worth the next.
        int receiverStart = 1;
        // Once all kCount slots are held, the sender waits until fewer than this are.
        int resumeBelow = kCount;
        // Between two sends, and after each slot the receiver looks at: a slow wireless
        // link must not be flooded.
        int paceMs = 0;
    };

    explicit ProbeSlots(Limits limits) : limits_(limits), dueAt_(limits.receiverStart) {}
    ProbeSlots(const ProbeSlots&) = delete;
    ProbeSlots& operator=(const ProbeSlots&) = delete;

    // The sending thread's side.

    // Finding every slot held, waits until fewer than resumeBelow are; false when the run
    // is stopping.
    bool AwaitRoom(const WorkerRun& run);
    // A slot nobody holds, or -1. Slots are taken in turn: requests end roughly in the
    // order they began, so the one after the last taken is usually free.
    int FreeSlot();
    // Hands `slot`, filled, to the receiver.
    void Fill(int slot);
    // Out of descriptors: starts the receiver at once (only it can free some) and waits
    // until it frees a slot, at most `most`.
    void AwaitFree(const WorkerRun& run, std::chrono::milliseconds most);
    // Nothing more will be filled.
    void SenderEnded();

    // The receiving thread's side.

    // Waits until a pass is due; false when the run is over: stopping, or the sender has
    // ended and every slot is free.
    bool AwaitDue(const WorkerRun& run);
    // Calls `look(slot)` for each held slot, pacing after each; ends early when stopping.
    template <class Look>
    void Pass(WorkerRun& run, Look look);
    bool Held(int slot) const { return held_[size_t(slot)].load(); }
    // Gives `slot` back to the sender; whatever it carried is the sender's to overwrite.
    void Free(int slot);
    // The sender has ended and every slot is free.
    bool Drained() const { return senderEnded_ && inFlight_ == 0; }

    // Either side.

    int InFlight() const { return inFlight_; }
    // Sleeps paceMs; true when the run is stopping.
    bool Pace(WorkerRun& run) const { return run.Sleep(limits_.paceMs) || Stopping(run); }
    // Ends every wait at once (the probe's End).
    void Stop();
    bool Stopping(const WorkerRun& run) const { return run.StopRequested() || stopped_.load(); }

  private:
    // Sleeps until `ready` or the run is stopping.
    template <class Ready>
    void Sleep(std::condition_variable& changed, const WorkerRun& run, Ready ready);
    void Wake(std::condition_variable& changed, bool all = false);

    const Limits limits_;
    std::array<std::atomic<bool>, kCount> held_{};
    size_t nextSlot_ = 0;  // sender only
    std::atomic<int> inFlight_{0};
    std::atomic<int> dueAt_;  // held slots that make a pass due
    std::atomic<uint64_t> frees_{0};
    std::atomic<bool> senderEnded_{false};
    std::atomic<bool> stopped_{false};
    // What a waiting thread waits for: the sender for fewer than this many held (0 while
    // it does not wait), the receiver for a due pass while set.
    std::atomic<int> senderWakesBelow_{0};
    std::atomic<bool> receiverWaits_{false};

    // Only for sleeping: the waits and their wake-ups.
    std::mutex mutex_;
    std::condition_variable roomOrFree_;  // the sender sleeps on it
    std::condition_variable due_;         // the receiver sleeps on it
};

template <class Look>
void ProbeSlots::Pass(WorkerRun& run, Look look) {
    for (int slot = 0; slot < kCount; ++slot) {
        if (!Held(slot)) {
            continue;
        }
        look(slot);
        if (Pace(run)) {
            return;
        }
    }
}
