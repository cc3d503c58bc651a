/*
 * Runs a batch of redirector calls on a worker thread and reports the results back on the owner's
 * thread. Run copies the calls for the worker and keeps password-free copies; the worker posts one
 * Result per call to OnResult, which collects them in order until the last one arrives or Stop
 * intervenes, and Finish then emits Done. busy_ covers the whole cycle, so only one batch runs at
 * a time.
 */
#include "ShareRunner.h"

#include "Platform.h"
#include "RedirProtocol.h"

namespace {

// Only a List call fills `connections`; for the others it stays empty.
Error Make(const ShareRunner::Call& call, std::vector<ShareService::Connection>& connections) {
    ShareService& shares = Platform::Shares();
    switch (call.op) {
        case ShareRunner::Call::Op::Connect:
            return shares.Connect(call.local, call.remote, call.user, call.password, call.kind);
        case ShareRunner::Call::Op::Disconnect:
            return shares.Disconnect(call.local, call.force);
        case ShareRunner::Call::Op::SetAside:
            return shares.SetAside(call.local);
        case ShareRunner::Call::Op::List:
            return shares.List(connections);
        case ShareRunner::Call::Op::NetworkFolder:
            return shares.SetNetworkFolderEnabled(call.on);
        case ShareRunner::Call::Op::Restart:
            return shares.Restart();
    }
    return {};
}

}  // namespace

ShareRunner::ShareRunner(QObject* parent) : QObject(parent) {}

// Waits at most kStopGraceMs for the worker, then wipes any passwords the kept calls still hold.
ShareRunner::~ShareRunner() {
    worker_.Stop(kStopGraceMs);
    for (Call& call : calls_) {
        RedirProtocol::Wipe(call.password);
    }
}

bool ShareRunner::Run(std::vector<Call> calls) {
    if (busy_ || calls.empty()) {
        return false;
    }
    // The worker gets its own copy, passwords included, and wipes them as it goes; the
    // runner keeps the calls without them for Done.
    auto work = std::make_shared<std::vector<Call>>(calls);
    for (Call& call : calls) {
        RedirProtocol::Wipe(call.password);
    }
    calls_ = std::move(calls);
    results_.clear();
    busy_ = worker_.Start(
        [work](WorkerRun& run) {
            // StopRequested is checked only between calls; a call already under way runs to its
            // end.
            for (size_t i = 0; i < work->size() && !run.StopRequested(); ++i) {
                std::vector<ShareService::Connection> connections;
                const Error error = Make((*work)[i], connections);
                RedirProtocol::Wipe((*work)[i].password);
                // Each result carries its index and whether it is the batch's last, so the owner's
                // thread can tell when the batch is complete.
                run.Post(&ShareRunner::OnResult,
                         std::make_unique<Result>(Result{i, error, std::move(connections), i + 1 == work->size()}));
            }
            for (Call& call : *work) {
                RedirProtocol::Wipe(call.password);
            }
        },
        this, false, WorkerThread::Priority::Normal);
    return busy_;
}

void ShareRunner::Stop() {
    if (!busy_) {
        return;
    }
    worker_.Stop(kStopGraceMs);
    Finish();
}

void ShareRunner::OnResult(std::unique_ptr<Result> result) {
    // Results that arrive after Stop (busy_ false) or out of order are dropped.
    if (!busy_ || result->index != results_.size()) {
        return;
    }
    results_.push_back(result->error);
    calls_[result->index].connections = std::move(result->connections);
    if (result->last) {
        Finish();
    }
}

void ShareRunner::Finish() {
    busy_ = false;
    // busy_ is cleared and the members emptied before the emit, so a slot connected to Done may
    // call Run for the next batch.
    const std::vector<Call> calls = std::move(calls_);
    const std::vector<Error> results = std::move(results_);
    calls_.clear();
    results_.clear();
    emit Done(calls, results);
}
