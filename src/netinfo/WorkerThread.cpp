#include "WorkerThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

constexpr int kStopStepMs = 200;
constexpr int kDestroyGraceMs = 1000;

// The waiting time of Stop(timeoutMs): whole steps while the time waited plus one more
// step stays below the time-out, and never less than one step.
std::chrono::milliseconds StopGrace(int timeoutMs) {
    int steps = std::max(1, (timeoutMs + kStopStepMs - 1) / kStopStepMs - 1);
    return std::chrono::milliseconds(steps * kStopStepMs);
}

// Real-time scheduling would let a body that spins by mistake starve the whole machine,
// so "time-critical" is the lowest nice value this thread may take: -20 with
// CAP_SYS_NICE, else what RLIMIT_NICE allows, else the one it has. (On Linux the nice
// value of a thread id is that thread's alone.)
void RaisePriority() {
    const pid_t self = gettid();
    if (setpriority(PRIO_PROCESS, self, -20) == 0) {
        return;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) {
        return;
    }
    const int lowest = 20 - int(std::min<rlim_t>(limit.rlim_cur, 40));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && lowest < current) {
        setpriority(PRIO_PROCESS, self, lowest);  // refused: carry on as it is
    }
}

}  // namespace

void WorkerThread::Main(std::shared_ptr<WorkerRun> run, Procedure procedure, Priority priority) {
    if (priority == Priority::TimeCritical) {
        RaisePriority();
    }
    if (run->AwaitResume()) {
        procedure(*run);
    }
    procedure = nullptr;  // the captures go before the owner learns that the thread ended
    run->MarkEnded();
}

WorkerThread::~WorkerThread() {
    if (run_ != nullptr) {
        Stop(kDestroyGraceMs);
    }
}

bool WorkerThread::Start(Procedure procedure, QObject* receiver, bool withEvent, Priority priority, bool suspended) {
    if (run_ != nullptr) {
        Stop(0);
    }
    if (withEvent) {
        if (wake_ == nullptr) {
            wake_ = std::make_shared<WakeEvent>();
        } else {
            wake_->Reset();
        }
    }
    run_ = std::make_shared<WorkerRun>(receiver, wake_, suspended);
    if (receiver != nullptr) {
        receiverWatch_ = QObject::connect(receiver, &QObject::destroyed, [run = std::weak_ptr(run_)] {
            if (auto alive = run.lock()) {
                alive->DropPosts();
            }
        });
    }
    try {
        thread_ = std::thread(Main, run_, std::move(procedure), priority);
    } catch (const std::system_error&) {
        run_->MarkEnded();
        Stop(100);
        return false;
    }
    return true;
}

bool WorkerThread::Stop(int timeoutMs) {
    // Asked before the wake-up: a woken thread may be gone by the next line.
    const bool existed = IsRunning();
    if (run_ != nullptr) {
        run_->RequestStop();
    }
    if (wake_ != nullptr) {
        wake_->Set();
    }
    if (!existed) {
        Release();
        return false;
    }
    const bool ended = run_->WaitEnded(timeoutMs == 0 ? std::chrono::milliseconds(0) : StopGrace(timeoutMs));
    if (!ended) {
        run_->DropPosts();
        thread_.detach();
        // The abandoned thread may still wait on the event; the next run gets its own.
        wake_.reset();
    }
    Release();
    return true;
}

bool WorkerThread::IsRunning() const {
    return run_ != nullptr && run_->Running();
}

void WorkerThread::Resume() {
    if (run_ != nullptr) {
        run_->Resume();
    }
}

void WorkerThread::Wake() {
    if (wake_ != nullptr) {
        wake_->Set();
    }
}

void WorkerThread::Release() {
    if (thread_.joinable()) {
        thread_.join();  // the thread has ended or is about to
    }
    QObject::disconnect(receiverWatch_);
    run_.reset();
}
