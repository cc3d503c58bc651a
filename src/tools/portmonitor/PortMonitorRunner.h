#pragma once

#include <QObject>
#include <memory>

#include "PortMonitorEngine.h"
#include "WorkerThread.h"

// Resets the page's chosen connection without blocking the user-interface thread: without
// CAP_NET_ADMIN the reset goes through corvinet-helper, a process of its own that checks
// the connection before it acts. One reset at a time, on the runner's worker thread.
class PortMonitorRunner : public QObject {
    Q_OBJECT

  public:
    explicit PortMonitorRunner(QObject* parent = nullptr);
    ~PortMonitorRunner() override;

    // Resets the connection of `row` (matched on the whole endpoint, so that of two
    // connections from one host to one local port the chosen one goes); Done follows.
    // False, and nothing done, while a reset runs or when no thread could be made.
    bool Disconnect(const SocketTable::Row& row);
    // From a successful Disconnect until Done.
    bool Busy() const { return busy_; }

  signals:
    void Done(const SocketTable::Row& row, const PortMonitorEngine::Disconnection& disconnection);

  private:
    // A runner that goes while the helper works waits this long, then abandons the
    // worker; its outcome is dropped.
    static constexpr int kStopGraceMs = 200;

    struct Reset {
        SocketTable::Row row;
        PortMonitorEngine::Disconnection disconnection;
    };

    void OnReset(std::unique_ptr<Reset> reset);

    WorkerThread worker_;
    bool busy_ = false;
};
