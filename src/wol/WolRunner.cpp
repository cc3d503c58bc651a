/*
 * Runs a list of Wake on LAN sends on a worker thread and reports back to this object through
 * posted records. Start numbers each run by incrementing run_. The worker calls SendWakeUps and
 * posts a WakingRecord per entry and a DoneRecord at the end. OnWaking and OnDone ignore records
 * whose number is no longer run_, so a late record from a stopped or replaced run changes nothing.
 */
#include "WolRunner.h"

#include "WakeUp.h"

WolRunner::WolRunner(QObject* parent) : QObject(parent) {}

WolRunner::~WolRunner() {
    worker_.Stop(kStopGraceMs);
}

void WolRunner::Start(std::vector<WolEntry> entries, int retry, int delayMs, bool sound) {
    Stop();
    sound_ = sound;
    busy_ = true;
    // Every record of this run carries this number; Stop increments run_ again, which is what
    // silences the run's records still in flight.
    const uint64_t run = ++run_;
    const bool started = worker_.Start(
        [entries = std::move(entries), retry, delayMs, run](WorkerRun& w) {
            const int sent = SendWakeUps(
                entries, retry, delayMs, nullptr, [&w](int ms) { return w.Sleep(ms); },
                [&](size_t i) {
                    w.Post(&WolRunner::OnWaking, std::make_unique<WakingRecord>(WakingRecord{run, entries[i]}));
                });
            w.Post(&WolRunner::OnDone, std::make_unique<DoneRecord>(DoneRecord{run, sent}));
        },
        this, false);
    // Finished(0) still goes out when the worker cannot start, so a page waiting for it leaves its
    // busy state.
    if (!started) {
        busy_ = false;
        emit Finished(0);
    }
}

void WolRunner::Stop() {
    if (!busy_) {
        return;
    }
    worker_.Stop(kStopGraceMs);
    ++run_;
    busy_ = false;
    emit Finished(0);
}

void WolRunner::OnWaking(std::unique_ptr<WakingRecord> record) {
    if (record->run == run_) {
        emit Waking(record->entry);
    }
}

void WolRunner::OnDone(std::unique_ptr<DoneRecord> record) {
    // !busy_ also drops a second DoneRecord of the same run after the first has ended it.
    if (record->run != run_ || !busy_) {
        return;
    }
    busy_ = false;
    // No sound when every send failed or nothing resolved, even for a run that ended by itself.
    if (record->sent > 0 && sound_) {
        PlayWolSound();
    }
    emit Finished(record->sent);
}
