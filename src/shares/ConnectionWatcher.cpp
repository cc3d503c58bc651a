/*
 * Runs automatic mode's server tests on a worker thread that shares one mutex-guarded Shared block
 * with the owner. Request stores a host and kRequested; the thread's loop picks it up, probes the
 * host up to `attempts` times, records the outcome per host and in `state`, and wakes
 * WaitForOutcome. Take hands that state to the user-interface thread and turns a delivered outcome
 * back into kNothing. Each started thread carries a generation number, so a replaced thread still
 * finishing a probe returns without writing.
 */
#include "ConnectionWatcher.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "IpHelper.h"
#include "Platform.h"
#include "TcpServerProbe.h"

namespace {

// Only differences between two calls mean anything; this is the TickClock used when none is given.
int64_t SteadyTicks() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits `ms` on the stop event and the address notices; true when stopped. Address
// changes make every server be tested again.
template <class OnChange>
bool Pause(WorkerRun& run, AddressChangeNotice* notice, int ms, OnChange onChange) {
    using Clock = std::chrono::steady_clock;
    // One fixed deadline, so wake-ups from notices or EINTR do not lengthen the total pause.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (run.StopRequested()) {
            return true;
        }
        // Rounded up so that 1999.3 ms left waits 2000 ms; truncating could end the pause before
        // the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        // poll ignores an entry with a negative descriptor, so without a notice only the stop
        // event is watched.
        pollfd fds[2] = {{run.Event()->Fd(), POLLIN, 0}, {notice ? notice->Fd() : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, int(left));
        // EINTR simply loops with a recomputed `left`; any other poll failure falls back to
        // run.Sleep for the rest and returns its answer.
        if (ready < 0 && errno != EINTR) {
            return run.Sleep(int(left));
        }
        // A ready stop event is not examined here; the next turn's StopRequested check ends the
        // wait.
        if (ready > 0 && (fds[1].revents & POLLIN) != 0 && notice->Read().Any()) {
            onChange();
        }
    }
}

}  // namespace

ConnectionWatcher::ConnectionWatcher(std::shared_ptr<ServerProbe> probe, TickClock clock, Timing timing)
    : shared_(std::make_shared<Shared>()) {
    shared_->reachability.reserve(10);
    Configure(std::move(probe), std::move(clock), timing);
}

// The thread holds its own copies of `shared_` and `probe_`, so one that outlives this object
// still has them.
ConnectionWatcher::~ConnectionWatcher() {
    Disable();
}

void ConnectionWatcher::Configure(std::shared_ptr<ServerProbe> probe, TickClock clock, Timing timing) {
    // Null arguments get defaults, so the thread never calls an empty function or probe.
    probe_ = probe ? std::move(probe) : std::make_shared<TcpServerProbe>();
    clock_ = clock ? std::move(clock) : TickClock(SteadyTicks);
    timing_ = timing;
}

void ConnectionWatcher::Enable() {
    enabled_ = true;
    if (!thread_.IsRunning()) {
        StartThread();
    }
}

void ConnectionWatcher::Disable() {
    enabled_ = false;
    thread_.Stop(timing_.stopGraceMs);
}

// Stops even a disabled watcher, but starts a new thread only while enabled.
void ConnectionWatcher::Restart() {
    thread_.Stop(timing_.stopGraceMs);
    if (enabled_) {
        StartThread();
    }
}

bool ConnectionWatcher::Running() const {
    return thread_.IsRunning();
}

void ConnectionWatcher::StartThread() {
    uint64_t generation;
    {
        std::lock_guard lock(shared_->mutex);
        // An abandoned thread may still finish its test; the new generation keeps its
        // outcome out.
        generation = ++shared_->generation;
        // A request left for the old thread is dropped, and the notify lets a WaitForOutcome
        // waiter see kNothing and return.
        shared_->host.clear();
        shared_->heartbeat.reset();
        shared_->state = kNothing;
        shared_->requestedFor = -1;
        shared_->changed.notify_all();
    }
    // The thread works on copies of probe, clock and timing, so a later Configure does not reach a
    // running thread.
    thread_.Start(
        [shared = shared_, probe = probe_, clock = clock_, timing = timing_, generation](WorkerRun& run) {
            // Without notices (a refused socket) the servers are still tested in turn.
            std::unique_ptr<AddressChangeNotice> notice;
            Platform::Ip().NotifyAddressChange(notice);
            const auto retestAll = [&] {
                std::lock_guard lock(shared->mutex);
                shared->reachability.clear();
                shared->retest = true;
            };
            int64_t namesSince = clock();
            for (;;) {
                // Checked once per turn, so names are forgotten at the first turn after
                // `forgetNamesMs` has passed.
                if (clock() - namesSince >= timing.forgetNamesMs) {
                    probe->ForgetNames();
                    namesSince = clock();
                }
                QString host;
                int state;
                {
                    std::lock_guard lock(shared->mutex);
                    if (shared->generation != generation) {
                        return;
                    }
                    host = shared->host;
                    state = shared->state;
                    // Stamped before a test starts; it ages while the probe runs, which is what
                    // Take measures against `hungMs`.
                    shared->heartbeat = clock();
                }
                if (run.StopRequested()) {
                    return;
                }
                if (state == kRequested && !host.isEmpty()) {
                    // Stays kNoAnswer when every attempt ends without an answer.
                    int outcome = kNoAnswer;
                    for (int attempt = 1; attempt <= timing.attempts; ++attempt) {
                        // The wake event's descriptor lets the probe end early with Stopped when a
                        // stop is signalled.
                        const ServerProbe::Outcome answer = probe->Probe(host, timing.attemptMs, run.Event()->Fd());
                        if (run.StopRequested() || answer == ServerProbe::Outcome::Stopped) {
                            return;
                        }
                        if (answer == ServerProbe::Outcome::Answered) {
                            outcome = kAnswered;
                            break;
                        }
                        // No pause follows the last attempt; a notice during the pause empties the
                        // map, but this host keeps being tried.
                        if (attempt < timing.attempts && Pause(run, notice.get(), timing.retryWaitMs, retestAll)) {
                            return;
                        }
                    }
                    std::lock_guard lock(shared->mutex);
                    // Checked again because Restart may have replaced this thread while it probed.
                    if (shared->generation != generation) {
                        return;
                    }
                    // Replaces any earlier outcome for the same host.
                    shared->reachability.insert(host, outcome);
                    shared->state = outcome;
                    shared->changed.notify_all();
                }
                if (Pause(run, notice.get(), timing.loopSleepMs, retestAll)) {
                    return;
                }
            }
        },
        nullptr, true, WorkerThread::Priority::Normal);
}

ConnectionWatcher::Snapshot ConnectionWatcher::Take() {
    std::lock_guard lock(shared_->mutex);
    Snapshot snapshot;
    snapshot.host = shared_->host;
    snapshot.state = shared_->state;
    snapshot.requestedFor = shared_->requestedFor;
    // With the defaults a failing test takes at most 4 × 2000 ms of attempts plus 3 × 2000 ms of
    // pauses, 14000 ms, under the 20000 ms `hungMs`, so only a probe stuck beyond its time-outs
    // counts as not alive.
    snapshot.alive =
        !(shared_->state == kRequested && shared_->heartbeat && clock_() - *shared_->heartbeat > timing_.hungMs);
    snapshot.retest = shared_->retest;
    shared_->retest = false;
    // kRequested stays, so a test under way is still reported by the next Take.
    if (shared_->state == kAnswered || shared_->state == kNoAnswer) {
        shared_->state = kNothing;
    }
    return snapshot;
}

// Overwrites any request not yet picked up and notifies no one; the thread sees it at its next
// turn.
void ConnectionWatcher::Request(const QString& host, int requestedFor) {
    std::lock_guard lock(shared_->mutex);
    shared_->host = host;
    shared_->requestedFor = requestedFor;
    shared_->state = kRequested;
}

std::optional<int> ConnectionWatcher::Reachability(const QString& server) const {
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->reachability.constFind(server);
    return it != shared_->reachability.constEnd() ? std::optional<int>(*it) : std::nullopt;
}

void ConnectionWatcher::ClearReachability() {
    std::lock_guard lock(shared_->mutex);
    shared_->reachability.clear();
}

void ConnectionWatcher::RetestAll() {
    std::lock_guard lock(shared_->mutex);
    shared_->reachability.clear();
    shared_->retest = true;
}

bool ConnectionWatcher::WaitForOutcome(int timeoutMs) const {
    std::unique_lock lock(shared_->mutex);
    // The predicate makes this return true at once when nothing is requested and ignores spurious
    // wake-ups.
    return shared_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return shared_->state != kRequested; });
}
