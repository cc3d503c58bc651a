#pragma once

#include <QObject>
#include <memory>

#include "RouteEditEngine.h"
#include "WorkerThread.h"

// Sends the page's Add, Change and Remove to the routing table without blocking the
// user-interface thread: without CAP_NET_ADMIN a change goes through pkexec, and the
// desktop's agent may hold it for minutes while it asks for an administrator's password.
// One request at a time, on the runner's worker thread.
class RouteEditRunner : public QObject {
    Q_OBJECT

  public:
    explicit RouteEditRunner(QObject* parent = nullptr);
    ~RouteEditRunner() override;

    // Sends `request`; Done follows. False, and nothing sent, while a request runs or
    // when no thread could be made.
    bool Send(const RouteEditEngine::Request& request);
    // From a successful Send until Done.
    bool Busy() const { return busy_; }

  signals:
    void Done(const RouteEditEngine::Request& request, const RouteEditEngine::Outcome& outcome);

  private:
    // Nothing can wake a password prompt, so a runner that goes while one is open waits
    // only this long and then abandons the worker; its outcome is dropped.
    static constexpr int kStopGraceMs = 200;

    struct Sent {
        RouteEditEngine::Request request;
        RouteEditEngine::Outcome outcome;
    };

    void OnSent(std::unique_ptr<Sent> sent);

    WorkerThread worker_;
    bool busy_ = false;
};
