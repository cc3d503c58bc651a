/*
 * Runs a trace on up to four worker threads sharing one TraceEngine. The trace worker measures
 * hops. The names worker reverse-resolves each measured hop. The whois worker follows the names,
 * and the location worker follows the trace. Each worker fills a hop's fields, advances its count
 * and sets the next worker's wake event. It ends once its source has ended and it has caught up,
 * then posts kWorkerFinished. Reports reach this object through OnReport, which drops any carrying
 * a stale run number. A host name is first resolved on its own worker, and the trace then starts
 * from OnResolved.
 */
#include "TraceRunner.h"

#include <poll.h>

#include "AddressText.h"
#include "CIpLocator.h"
#include "CWhoisClient.h"
#include "Platform.h"
#include "Resolver.h"

namespace {

using Code = TraceEngine::Code;

// Waits for `wake`, for Stop (the worker's own event) or for the trace's cancel event.
// False when the worker is to end.
bool WaitFor(WorkerRun& w, TraceEngine& e, WakeEvent& wake) {
    // Watches the wake event, the engine's cancel event and the worker's own stop event. A wake by
    // either of the last two makes the loop re-check the flags and return false.
    pollfd p[3] = {{wake.Fd(), POLLIN, 0}, {e.cancel.Fd(), POLLIN, 0}, {w.Event()->Fd(), POLLIN, 0}};
    while (!w.StopRequested() && !e.cancelled.load()) {
        if (poll(p, 3, -1) > 0 && (p[0].revents & POLLIN) != 0) {
            // Reset before returning, so the next wait blocks until a new Set. The caller re-reads
            // the counts afterwards, so several Sets folding into one wake lose no hop.
            wake.Reset();
            return true;
        }
    }
    return false;
}

bool Ending(WorkerRun& w, const TraceEngine& e) {
    return w.StopRequested() || e.cancelled.load();
}

}  // namespace

TraceRunner::TraceRunner(QObject* parent) : QObject(parent) {}

TraceRunner::~TraceRunner() {
    Stop();
}

bool TraceRunner::Busy() const {
    // Covers both the name resolution of Start(host) and any worker that has not yet had its
    // kWorkerFinished counted.
    return resolving_ || working_ > 0;
}

bool TraceRunner::Start(const QString& host, const TraceEngine::Options& options, const Servers& servers) {
    if (Busy()) {
        return false;
    }
    TraceEngine::Options resolved = options;
    resolved.destination = ParseAddress(host);
    // A dotted address skips the resolve worker. Started is emitted here because Start(options)
    // does not emit it.
    if (resolved.destination != 0xFFFFFFFF) {
        if (!Start(resolved, servers)) {
            return false;
        }
        emit Started();
        return true;
    }
    // The run taken here lets OnResolved drop a resolution that arrives after Stop or a newer
    // Start has advanced run_.
    const uint64_t run = ++run_;
    options_ = options;
    servers_ = servers;
    resolving_ = resolve_.Start(
        [run, host, names = &Platform::Names()](WorkerRun& w) {
            w.Post(&TraceRunner::OnResolved, std::make_unique<Resolution>(Resolution{run, names->AddressOf(host)}));
        },
        this, false);
    return resolving_;
}

void TraceRunner::OnResolved(std::unique_ptr<Resolution> resolution) {
    if (resolution->run != run_) {
        return;
    }
    resolving_ = false;
    // An empty address means the name has no IPv4 address. The caller learns it through
    // Unresolved, and no trace starts.
    if (!resolution->address) {
        emit Unresolved();
        return;
    }
    options_.destination = *resolution->address;
    // A failed thread start is reported as Finished, so a caller waiting for the trace's end
    // receives one.
    if (!Start(options_, servers_)) {
        emit Finished();
        return;
    }
    emit Started();
}

bool TraceRunner::Start(const TraceEngine::Options& options, const Servers& servers) {
    if (Busy()) {
        return false;
    }
    const uint64_t run = ++run_;
    // Cleared for the new run. Emit sets it again on this run's kTraceStarted, and Stop reads it.
    frameOpen_ = false;
    // Every worker lambda holds its own shared_ptr to the engine, so a worker still running after
    // Stop keeps writing into its own trace's engine while engine_ moves on.
    auto engine = std::make_shared<TraceEngine>(options);
    engine_ = engine;
    working_ = 0;
    // Every report carries this run. OnReport drops it once run_ has moved on.
    auto post = [run](WorkerRun& w, int code, int hop) {
        w.Post(&TraceRunner::OnReport, std::make_unique<Report>(Report{run, code, hop}));
    };
    const bool names = options.hostName;
    const bool whois = names && options.whois;
    const bool location = options.location;
    bool started = true;

    if (names) {
        // The && short-circuits, so after the first thread that fails to start no other is
        // started. working_ counts only the started ones.
        started = started && names_.Start(
                                 [engine, post, whois](WorkerRun& w) {
                                     TraceEngine& e = *engine;
                                     int i = 0;
                                     while (!Ending(w, e)) {
                                         while (i < e.hopsTraced.load() && !Ending(w, e)) {
                                             TraceHop& hop = e.Hop(i);
                                             hop.hostName = Platform::Names().NameOf(hop.address);
                                             // Posted before the count advances, so this name
                                             // report queues behind the trace worker's
                                             // kHopMeasured for the same hop.
                                             post(w, Code::kHostNameReady, i);
                                             e.namesResolved.store(i + 1);
                                             // Whois is woken only for a hop with a name. A hop
                                             // without one is still counted, and the whois worker
                                             // passes over it on its next wake.
                                             if (!hop.hostName.isEmpty() && whois) {
                                                 e.whoisWake.Set();
                                             }
                                             ++i;
                                         }
                                         // The end first: once it is seen, the count is final.
                                         const bool traceEnded = e.traceEnded.load();
                                         if (traceEnded && i == e.hopsTraced.load()) {
                                             break;
                                         }
                                         WaitFor(w, e, e.namesWake);
                                     }
                                     e.namesEnded.store(true);
                                     // Set after namesEnded, so a waiting whois worker wakes, sees
                                     // the end and stops after the last named hop.
                                     e.whoisWake.Set();
                                     post(w, Code::kWorkerFinished, -1);
                                 },
                                 this, true);
        working_ += started ? 1 : 0;
    }
    if (whois) {
        started = started && whois_.Start(
                                 [engine, post, server = servers.whois, port = servers.whoisPort](WorkerRun& w) {
                                     TraceEngine& e = *engine;
                                     CWhoisClient client(server, port);
                                     // The whois server is resolved only after the first wake. A
                                     // failed Prepare skips every lookup, and whoisEnded below
                                     // then lets the command print rows without whois.
                                     if (WaitFor(w, e, e.whoisWake) && client.Prepare()) {
                                         int i = 0;
                                         while (!Ending(w, e)) {
                                             while (i < e.namesResolved.load() && !Ending(w, e)) {
                                                 TraceHop& hop = e.Hop(i);
                                                 QString registrant;
                                                 if (!hop.hostName.isEmpty() &&
                                                     client.Lookup(hop.hostName, registrant, e.cancel.Fd())) {
                                                     hop.whois = registrant;
                                                     // A hop with an answer gets its text, its count and
                                                     // then a report. A hop without one gets its text
                                                     // cleared and its count advanced, with no report.
                                                     e.whoisHandled.store(i + 1);
                                                     post(w, Code::kWhoisReady, i);
                                                 } else {
                                                     hop.whois.clear();
                                                     e.whoisHandled.store(i + 1);
                                                 }
                                                 ++i;
                                             }
                                             // namesEnded is read before namesResolved, as the
                                             // names worker reads the trace's end first, so an
                                             // equal count here is final.
                                             const bool namesEnded = e.namesEnded.load();
                                             if (namesEnded && i == e.namesResolved.load()) {
                                                 break;
                                             }
                                             WaitFor(w, e, e.whoisWake);
                                         }
                                     }
                                     e.whoisEnded.store(true);
                                     post(w, Code::kWorkerFinished, -1);
                                 },
                                 this, true);
        working_ += started ? 1 : 0;
    }
    if (location) {
        started = started && location_.Start(
                                 [engine, post, server = servers.location](WorkerRun& w) {
                                     TraceEngine& e = *engine;
                                     CIpLocator locator(server);
                                     // A failed Open skips every lookup and sets locationEnded
                                     // below, so no hop waits for a location.
                                     if (WaitFor(w, e, e.locationWake) && locator.Open()) {
                                         int i = 0;
                                         while (!Ending(w, e)) {
                                             while (i < e.hopsTraced.load() && !Ending(w, e)) {
                                                 TraceHop& hop = e.Hop(i);
                                                 QString dotted, text;
                                                 FormatAddress(hop.address, dotted);
                                                 // The locator gets the engine's cancelled flag
                                                 // rather than the cancel descriptor.
                                                 if (locator.Lookup(dotted, text, &e.cancelled)) {
                                                     hop.location = text;
                                                     e.locationsHandled.store(i + 1);
                                                     post(w, Code::kLocationReady, i);
                                                 } else {
                                                     hop.location.clear();
                                                     e.locationsHandled.store(i + 1);
                                                 }
                                                 ++i;
                                             }
                                             const bool traceEnded = e.traceEnded.load();
                                             if (traceEnded && i == e.hopsTraced.load()) {
                                                 break;
                                             }
                                             WaitFor(w, e, e.locationWake);
                                         }
                                         locator.Close();
                                     }
                                     e.locationEnded.store(true);
                                     post(w, Code::kWorkerFinished, -1);
                                 },
                                 this, true);
        working_ += started ? 1 : 0;
    }
    started = started && trace_.Start(
                             [engine, post, names, location, icmp = &Platform::Icmp()](WorkerRun& w) {
                                 TraceEngine& e = *engine;
                                 const TraceEngine::Options& o = e.Settings();
                                 // Before the first probe, so that a Stop during it still
                                 // finds the trace framed.
                                 post(w, Code::kTraceStarted, -1);
                                 bool refused = false;
                                 // ttl runs from 1 to maxHop and hop index is ttl - 1. A maxHop of
                                 // 0 sends nothing and ends the trace at once.
                                 for (int ttl = 1; ttl <= o.maxHop && !Ending(w, e); ++ttl) {
                                     // Only this worker advances hopsTraced, so h equals ttl - 1
                                     // here.
                                     const int h = e.hopsTraced.load();
                                     refused = e.MeasureHop(*icmp, uint8_t(ttl), e.cancel.Fd());
                                     if (refused) {
                                         break;  // no ICMP for this process: nothing went out
                                     }
                                     // Posted before hopsTraced advances, so the page learns of
                                     // the hop before any annotation worker can see it.
                                     post(w, Code::kHopMeasured, h);
                                     e.hopsTraced.store(h + 1);
                                     if (names) {
                                         e.namesWake.Set();
                                     }
                                     if (location) {
                                         e.locationWake.Set();
                                     }
                                     // Example: a third reply from the destination at ttl 9 ends
                                     // the loop with 9 hops traced.
                                     if (e.Reached()) {
                                         break;
                                     }
                                 }
                                 // The end report goes out before traceEnded is stored. Both
                                 // annotation workers are then woken so they can finish once
                                 // caught up.
                                 post(w, refused ? Code::kIcmpRefused : Code::kTraceEnded, -1);
                                 e.traceEnded.store(true);
                                 e.namesWake.Set();
                                 e.locationWake.Set();
                                 post(w, Code::kWorkerFinished, -1);
                             },
                             this, true);
    working_ += started ? 1 : 0;
    if (!started) {
        Stop();
        return false;
    }
    return true;
}

void TraceRunner::Stop() {
    if (engine_ != nullptr) {
        // Only the current engine is cancelled here. An earlier engine had its flag set by the
        // Stop that ended its trace.
        engine_->cancelled.store(true);
        engine_->cancel.Set();
    }
    ++run_;  // what the workers still post is dropped
    // Zeroed because this run's remaining kWorkerFinished reports will be dropped and could never
    // count it down.
    working_ = 0;
    resolving_ = false;
    // The resolve worker gets no grace. OnResolved drops its post anyway once the run has changed.
    resolve_.Stop(0);
    for (WorkerThread* worker : {&trace_, &names_, &location_, &whois_}) {
        worker->Stop(kStopGraceMs);
    }
    if (frameOpen_) {
        // The trace worker's kTraceStarted got through but its end did not, so the end is emitted
        // here and listeners still see the frame closed.
        Emit(Code::kTraceEnded, -1);  // the trace worker's own end row was dropped above
    }
}

void TraceRunner::OnReport(std::unique_ptr<Report> report) {
    if (report->run != run_) {
        return;
    }
    if (report->code == Code::kWorkerFinished) {
        --working_;
    }
    // Every report reaches Progress, kWorkerFinished included. Finished follows only the report
    // that brings working_ to 0, for example the fourth kWorkerFinished of a trace with names,
    // whois and location.
    Emit(report->code, report->hop);
    if (report->code == Code::kWorkerFinished && working_ == 0) {
        emit Finished();
    }
}

void TraceRunner::Emit(int code, int hop) {
    // frameOpen_ records a start emitted without its end. Stop uses it to close the frame itself.
    if (code == Code::kTraceStarted) {
        frameOpen_ = true;
    } else if (code == Code::kTraceEnded || code == Code::kIcmpRefused) {
        frameOpen_ = false;
    }
    emit Progress(code, hop);
}
