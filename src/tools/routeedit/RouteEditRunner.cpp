#include "RouteEditRunner.h"

RouteEditRunner::RouteEditRunner(QObject* parent) : QObject(parent) {}

RouteEditRunner::~RouteEditRunner() {
    worker_.Stop(kStopGraceMs);
}

bool RouteEditRunner::Send(const RouteEditEngine::Request& request) {
    if (busy_) {
        return false;
    }
    // The engine's Send reaches only the IP helper, whose calls may come from any thread.
    busy_ = worker_.Start(
        [request](WorkerRun& run) {
            run.Post(&RouteEditRunner::OnSent, std::make_unique<Sent>(Sent{request, RouteEditEngine::Send(request)}));
        },
        this, false, WorkerThread::Priority::Normal);
    return busy_;
}

void RouteEditRunner::OnSent(std::unique_ptr<Sent> sent) {
    busy_ = false;
    emit Done(sent->request, sent->outcome);
}
