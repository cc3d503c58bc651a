#include "PingRunner.h"

#include "Platform.h"
#include "Shell.h"

PingRunner::PingRunner(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PingRunner::OnTick);
}

PingRunner::~PingRunner() {
    // Stop wakes an echo on its way; should the worker still be busy elsewhere (a name
    // look-up) after a second, it is abandoned, which is safe: it holds nothing of the
    // runner.
    worker_.Stop(1000);
}

void PingRunner::StartPing(const QString& host, bool resolve, const PingEngine::Options& options) {
    StopPing();
    options_ = options;
    state_ = State::Resolving;
    const uint64_t run = ++run_;
    IcmpEcho* icmp = &Platform::Icmp();
    const bool started = worker_.Start(
        [host, resolve, options, icmp, run](WorkerRun& w) {
            const PingTarget target = PingTarget::Resolve(host, resolve);
            IcmpEcho::Request request = PingEngine::RequestFor(options, target.address);
            // Stop sets the worker's wake event: it ends the wait for an answer too. Ticks
            // set it only between echoes, so an echo's wait sees it set by Stop alone.
            request.cancelFd = w.Event()->Fd();
            w.Post(&PingRunner::OnResolved, std::make_unique<Resolution>(Resolution{run, target}));
            if (target.outcome != PingTarget::Outcome::Resolved) {
                return;
            }
            // One echo each time a tick asks for it, until StopPing.
            while (true) {
                const bool asked = w.Wait(kIdleWaitMs);
                if (w.StopRequested()) {
                    return;
                }
                if (!asked) {
                    continue;
                }
                auto a = std::make_unique<Answer>(Answer{run, 0, {}});
                a->replies = icmp->Send(request, a->reply);
                if (w.StopRequested()) {
                    return;  // a cut-short wait is no answer
                }
                w.Post(&PingRunner::OnAnswer, std::move(a));
            }
        },
        this, true);
    if (!started) {
        state_ = State::Idle;
        PingTarget failed;
        failed.outcome = PingTarget::Outcome::CannotResolve;
        emit Resolved(failed);
    }
}

void PingRunner::OnResolved(std::unique_ptr<Resolution> resolution) {
    if (resolution->run != run_ || state_ != State::Resolving) {
        return;
    }
    if (resolution->target.outcome != PingTarget::Outcome::Resolved) {
        state_ = State::Idle;
        emit Resolved(resolution->target);
        return;
    }
    engine_.Begin(options_, resolution->target.address);
    state_ = State::Running;
    emit Resolved(resolution->target);
    emit Changed();
    KeepAwake();
    timer_.start(tickMs_);
}

void PingRunner::OnTick() {
    if (state_ != State::Running) {
        return;
    }
    if (engine_.TimerTick() == PingEngine::Tick::Stopped) {
        emit Changed();
        StopPing();
        return;
    }
    emit Changed();  // the output may have been cleared
    KeepAwake();
    worker_.Wake();
}

void PingRunner::OnAnswer(std::unique_ptr<Answer> answer) {
    if (answer->run != run_ || state_ != State::Running) {
        return;
    }
    const bool sent = engine_.ApplyEcho(answer->replies, answer->reply);
    emit Changed();
    if (!sent) {
        StopPing();
        return;
    }
    timer_.start(tickMs_);
}

void PingRunner::KeepAwake() {
    // The idle lock only spares a long run a blank screen or a suspend: refused (no
    // inhibitor service, no right to it), the run goes on as it would without it.
    static_cast<void>(Platform::Desktop().KeepAwake());
}

void PingRunner::StopPing() {
    const bool wasBusy = state_ != State::Idle;
    timer_.stop();
    // Wakes an echo on its way (its answer is dropped); only a worker stuck in the
    // look-ups before the run is abandoned after the grace period.
    worker_.Stop(kStopGraceMs);
    ++run_;
    if (engine_.Running()) {
        engine_.StopPing();
    }
    state_ = State::Idle;
    if (wasBusy) {
        Platform::Desktop().AllowSleep();
        emit Stopped();
    }
}
