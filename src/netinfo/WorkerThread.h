#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <thread>

#include "WakeEvent.h"
#include "WorkerRun.h"

// One background activity of a tool: a thread that waits on the network so the
// user-interface thread never blocks. The owner starts and stops it from its own
// thread (the user-interface thread); the body reports back only through
// WorkerRun::Post.
//
// A thread that outlives the grace period of Stop is not killed (that could leave a lock
// held or memory half-written): it is abandoned. It keeps its WorkerRun, whatever it
// posts from then on is dropped, and it ends by itself at its next check of the stop
// flag. So a body must keep everything it touches alive through its own captures (values
// or shared pointers), never through a raw pointer to its owner, and every blocking call
// it makes must time out or be woken by Stop (WorkerRun::Wait, WorkerRun::Sleep).
class WorkerThread {
  public:
    enum class Priority {
        TimeCritical,  // the highest priority the process may set; normal when refused
        Normal,
    };
    // The body's captures are its context.
    using Procedure = std::function<void(WorkerRun&)>;

    WorkerThread() = default;
    // Stops a running thread with a grace of one second.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts `procedure` on a new thread; its posts go to `receiver` (may be nullptr when
    // it posts nothing), which must live on the calling thread. With `withEvent` the run
    // gets the wake event, made on first use and reset on every later start. A thread
    // still running from an earlier start is stopped at once first. `suspended` holds the
    // body back until Resume. False when no thread could be made.
    bool Start(Procedure procedure, QObject* receiver, bool withEvent, Priority priority = Priority::TimeCritical,
               bool suspended = false);

    // Asks the thread to end, wakes it and waits in steps of 200 ms, at least one, up to
    // `timeoutMs` (none for 0); a thread still running then is abandoned. True when a
    // thread was running.
    bool Stop(int timeoutMs);

    bool IsRunning() const;

    // Lets a thread started suspended run its body.
    void Resume();

    // Sets the wake event, when there is one.
    void Wake();

  private:
    static void Main(std::shared_ptr<WorkerRun> run, Procedure procedure, Priority priority);
    void Release();

    std::shared_ptr<WakeEvent> wake_;
    std::shared_ptr<WorkerRun> run_;
    std::thread thread_;
    QMetaObject::Connection receiverWatch_;
};
