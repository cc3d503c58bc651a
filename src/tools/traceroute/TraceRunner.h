#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "TraceEngine.h"
#include "WorkerThread.h"

// Runs a trace on its four workers: the trace worker probes hop after hop, the host-name
// and location workers follow the hops it completes, the whois worker the names the
// host-name worker found. A host name is first resolved on a fifth worker, so a slow name
// server never holds the user-interface thread. Each worker reports through Progress on
// the user-interface thread, where the current trace's hops may be read (Engine()).
//
// Every trace that showed its start row gets its end row, also when Stop ends it: the
// report pairs them.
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
    // The trace to `host`: dotted text starts at once, a host name once the resolve worker
    // has found its address (Started), or not at all (Unresolved). False, and nothing
    // runs, while a trace runs or when no thread could be made.
    bool Start(const QString& host, const TraceEngine::Options& options, const Servers& servers);
    // Stops all four workers, each within the grace period, and abandons a resolve at
    // once (a name look-up cannot be woken, and it holds nothing); their later reports are
    // dropped. A trace whose start row was shown gets its end row (Progress) here.
    void Stop();
    // While a host name is resolved or any worker runs.
    bool Busy() const;

    // The current (or last) trace; null before the first.
    const TraceEngine* Engine() const { return engine_.get(); }

  signals:
    // A worker's report: a TraceEngine::Code and the 0-based hop index it is about (-1
    // for none). kWorkerFinished comes once per worker; Finished follows the last.
    void Progress(int code, int hop);
    void Finished();
    // The workers of a trace started by host name were started.
    void Started();
    // The host name named no address; nothing runs.
    void Unresolved();

  private:
    struct Report {
        uint64_t run;
        int code;
        int hop;
    };
    struct Resolution {
        uint64_t run;
        std::optional<uint32_t> address;
    };
    void OnReport(std::unique_ptr<Report> report);
    void OnResolved(std::unique_ptr<Resolution> resolution);
    void Emit(int code, int hop);

    WorkerThread trace_;
    WorkerThread names_;
    WorkerThread whois_;
    WorkerThread location_;
    WorkerThread resolve_;
    std::shared_ptr<TraceEngine> engine_;
    uint64_t run_ = 0;
    // Workers of the current trace that have not reported their end; a worker's thread
    // may still be on its way out when its end report arrives.
    int working_ = 0;
    bool resolving_ = false;
    // Pending while a host name is resolved.
    TraceEngine::Options options_;
    Servers servers_;
    // The start row was shown and the end row not yet.
    bool frameOpen_ = false;
};
