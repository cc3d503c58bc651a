#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "TraceEngine.h"
#include "WorkerThread.h"

// Runs a trace on its four workers: the trace worker probes hop after hop, the host-name
// and location workers follow the hops it completes, the whois worker the names the
// host-name worker found. Each worker reports through Progress on the user-interface
// thread, where the current trace's hops may be read (Engine()).
class TraceRunner : public QObject {
    Q_OBJECT

  public:
    static constexpr int kStopGraceMs = 1000;

    struct Servers {
        QString whois;     // host name of the whois server
        QString location;  // host name (or host:port) of the location service
        uint16_t whoisPort = 43;
    };

    explicit TraceRunner(QObject* parent = nullptr);
    ~TraceRunner() override;

    // Starts the workers of a trace with `options` (its destination resolved); false, and
    // nothing runs, while a trace runs or when no thread could be made.
    bool Start(const TraceEngine::Options& options, const Servers& servers);
    // Stops all four workers, each within the grace period; their later reports are
    // dropped.
    void Stop();
    // While any worker runs.
    bool Busy() const;

    // The current (or last) trace; null before the first.
    const TraceEngine* Engine() const { return engine_.get(); }

  signals:
    // A worker's report: a TraceEngine::Code and the 0-based hop index it is about (-1
    // for none). kWorkerFinished comes once per worker; Finished follows the last.
    void Progress(int code, int hop);
    void Finished();

  private:
    struct Report {
        uint64_t run;
        int code;
        int hop;
    };
    void OnReport(std::unique_ptr<Report> report);

    WorkerThread trace_;
    WorkerThread names_;
    WorkerThread whois_;
    WorkerThread location_;
    std::shared_ptr<TraceEngine> engine_;
    uint64_t run_ = 0;
    // Workers of the current trace that have not reported their end; a worker's thread
    // may still be on its way out when its end report arrives.
    int working_ = 0;
};
