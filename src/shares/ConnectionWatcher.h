#pragma once

#include <QHash>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "ServerProbe.h"
#include "WorkerThread.h"

// How long the watcher waits for what.
struct ConnectionWatcherTiming {
    int attemptMs = 2000;    // one attempt's time-out
    int retryWaitMs = 2000;  // the pause after a failed attempt
    int attempts = 4;        // attempts before a server counts as not answering
    int loopSleepMs = 2500;  // the pause between two turns of the thread
    int forgetNamesMs = 120000;
    // The thread waits only on its wake event, except in a name look-up, which nothing
    // can cut short; the window must not wait for that.
    int stopGraceMs = 200;
    int hungMs = 20000;  // a test older than this has hung
};

// Automatic mode's tester of file servers: a thread of its own tests one server at a time
// when the share list asks (Request) and keeps what it found per server name. The list
// reads and consumes the outcome on the user-interface thread (Take). Every field is
// shared between both threads under one lock; the owner's calls belong to one thread.
//
// The system's address notices and the end of a suspend make every server be tested
// again (RetestAll): what was found before no longer says anything.
class ConnectionWatcher {
  public:
    enum State : int {
        kNothing = -1,   // nothing to report
        kAnswered = 1,   // the server last tested answered
        kNoAnswer = 5,   // it did not answer
        kRequested = 8,  // a test was requested
    };

    using Timing = ConnectionWatcherTiming;
    // Milliseconds of a steady clock; called from both threads.
    using TickClock = std::function<int64_t()>;

    // The TCP probe and the steady clock when none are given.
    explicit ConnectionWatcher(std::shared_ptr<ServerProbe> probe = nullptr, TickClock clock = nullptr,
                               Timing timing = {});
    ~ConnectionWatcher();
    ConnectionWatcher(const ConnectionWatcher&) = delete;
    ConnectionWatcher& operator=(const ConnectionWatcher&) = delete;

    // Before the thread first starts (tests).
    void Configure(std::shared_ptr<ServerProbe> probe, TickClock clock, Timing timing);

    // Starts the thread when it is not running.
    void Enable();
    // Stops it; what it found stays.
    void Disable();
    // A new thread in place of the old one, which is abandoned when it does not end at once.
    void Restart();
    // At exit: as Disable.
    void Stop() { Disable(); }
    bool Running() const;

    struct Snapshot {
        QString host;
        int state = kNothing;
        int requestedFor = -1;
        // False only while a requested test has been under way for more than `hungMs`.
        bool alive = true;
        // Every server is to be tested again, those of unreachable shares too.
        bool retest = false;
    };
    // The watcher's state; an outcome (1 or 5) and a retest are consumed.
    Snapshot Take();
    // Asks for a test of `host` for shares of status `requestedFor`.
    void Request(const QString& host, int requestedFor);
    // What was found about `server`, 1 or 5; nothing when it was not tested since the map
    // was last emptied.
    std::optional<int> Reachability(const QString& server) const;
    void ClearReachability();
    // Forgets every outcome and has the list look at every server again.
    void RetestAll();

    // Waits at most `timeoutMs` until no test is requested or under way; false after the
    // time-out. For callers that need the outcome now (tests).
    bool WaitForOutcome(int timeoutMs) const;

  private:
    struct Shared {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        QString host;
        int state = kNothing;
        int requestedFor = -1;
        std::optional<int64_t> heartbeat;
        bool retest = false;
        QHash<QString, int> reachability;
        // A thread that sees another generation was replaced and must write nothing.
        uint64_t generation = 0;
    };

    void StartThread();

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ServerProbe> probe_;
    TickClock clock_;
    Timing timing_;
    WorkerThread thread_;
    bool enabled_ = false;
};
