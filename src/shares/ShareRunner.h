#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "Error.h"
#include "ShareService.h"
#include "WorkerThread.h"

// Makes the share page's calls to the redirector without blocking the user-interface
// thread: a connect waits on the network for up to its timeout, a disconnect for the
// server to close open files, and the first call of a session for the daemon to start.
// One batch of calls at a time, made one after another on the runner's worker thread;
// Stop gives the batch up at once.
class ShareRunner : public QObject {
    Q_OBJECT

  public:
    struct Call {
        enum class Op { Connect, Disconnect, SetAside, List, NetworkFolder, Restart } op = Op::Connect;
        QString local;
        QString remote;
        QString user;
        QString password;  // wiped once the call was made
        ShareService::Kind kind = ShareService::Kind::Folder;
        bool force = false;  // Disconnect: even with files open
        bool on = false;     // NetworkFolder
        // List: what the redirector holds, filled in when the call was made.
        std::vector<ShareService::Connection> connections;
    };

    explicit ShareRunner(QObject* parent = nullptr);
    ~ShareRunner() override;

    // Makes `calls` in their order; Done follows. False, and nothing made, for no calls,
    // while a batch runs or when no thread could be made.
    bool Run(std::vector<Call> calls);
    // Gives the batch up: Done comes at once with the results of the calls made so far;
    // the call under way ends by itself, unseen.
    void Stop();
    // From a successful Run until Done.
    bool Busy() const { return busy_; }

  signals:
    // `results` holds one error per call made, in order; fewer than `calls` after Stop.
    // The passwords of `calls` are gone.
    void Done(const std::vector<ShareRunner::Call>& calls, const std::vector<Error>& results);

  private:
    // A connect can hold the worker for its whole timeout; Stop does not wait for it.
    static constexpr int kStopGraceMs = 200;

    struct Result {
        size_t index;
        Error error;
        std::vector<ShareService::Connection> connections;
        bool last;
    };

    void OnResult(std::unique_ptr<Result> result);
    void Finish();

    WorkerThread worker_;
    std::vector<Call> calls_;
    std::vector<Error> results_;
    bool busy_ = false;
};
