#include "PortMonitorRunner.h"

PortMonitorRunner::PortMonitorRunner(QObject* parent) : QObject(parent) {}

PortMonitorRunner::~PortMonitorRunner() {
    worker_.Stop(kStopGraceMs);
}

bool PortMonitorRunner::Disconnect(const SocketTable::Row& row) {
    if (busy_) {
        return false;
    }
    // The engine's static Disconnect reaches only the socket table, whose calls may come
    // from any thread.
    busy_ = worker_.Start(
        [row](WorkerRun& run) {
            const auto disconnection = PortMonitorEngine::Disconnect(row, PortMonitorEngine::Match::WholeEndpoint);
            run.Post(&PortMonitorRunner::OnReset, std::make_unique<Reset>(Reset{row, disconnection}));
        },
        this, false, WorkerThread::Priority::Normal);
    return busy_;
}

void PortMonitorRunner::OnReset(std::unique_ptr<Reset> reset) {
    busy_ = false;
    emit Done(reset->row, reset->disconnection);
}
