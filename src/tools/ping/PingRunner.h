#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "IcmpEcho.h"
#include "PingEngine.h"
#include "PingTarget.h"
#include "WorkerThread.h"

// Runs the Ping engine for the page without blocking the user-interface thread: one
// worker thread per run does the look-ups and then, each time a tick wakes it, one echo,
// while the ticks, the counters and the output stay on the user-interface thread. The
// sequence is the one the engine documents: one echo per tick, the next tick `tickMs`
// after the previous echo ended.
class PingRunner : public QObject {
    Q_OBJECT

  public:
    static constexpr int kTickMs = 100;

    explicit PingRunner(QObject* parent = nullptr);
    ~PingRunner() override;

    PingEngine& Engine() { return engine_; }
    const PingEngine& Engine() const { return engine_; }

    // Tests shorten the ticks; the page keeps 100 ms.
    void SetTickInterval(int ms) { tickMs_ = ms; }

    // Resolves `host` (with `resolve`, also name, MAC and vendor), reports it through
    // Resolved and, when it resolved, starts the run.
    void StartPing(const QString& host, bool resolve, const PingEngine::Options& options);
    // Ends the run or the look-ups and stops the worker at once, also while an echo waits
    // for its answer (which is then not counted).
    void StopPing();
    // From StartPing until the run ends (look-ups included).
    bool Busy() const { return state_ != State::Idle; }

  signals:
    // The look-ups are done; when `target.outcome` is not Resolved no run follows.
    void Resolved(const PingTarget& target);
    // Counters, labels or output changed.
    void Changed();
    // The run ended: stopped, count reached, or ICMP refused (Engine().IcmpRefused()).
    void Stopped();

  private:
    // The worker's wait between echoes when no tick comes (a long Loop run in the
    // background); Stop wakes it at once.
    static constexpr int kIdleWaitMs = 60000;
    static constexpr int kStopGraceMs = 200;

    enum class State { Idle, Resolving, Running };
    struct Resolution {
        uint64_t run;
        PingTarget target;
    };
    struct Answer {
        uint64_t run;
        int replies;
        IcmpEcho::Reply reply;
    };

    void OnResolved(std::unique_ptr<Resolution> resolution);
    void OnTick();
    void OnAnswer(std::unique_ptr<Answer> answer);
    static void KeepAwake();

    PingEngine engine_;
    PingEngine::Options options_;
    QTimer timer_;
    WorkerThread worker_;
    State state_ = State::Idle;
    uint64_t run_ = 0;  // records of an earlier run are dropped
    int tickMs_ = kTickMs;
};
