/*
 * Installs a SIGINT handler for the guard's lifetime that sets one process-wide flag and one
 * process-wide event; the destructor puts the previous handler back.
 */
#include "InterruptGuard.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> interrupted{false};
std::atomic<WakeEvent*> interruptEvent{nullptr};

void OnInterrupt(int) {
    // Set writes to a descriptor and can change errno, so the handler restores the value the
    // interrupted code had.
    const int savedErrno = errno;
    interrupted = true;
    if (WakeEvent* event = interruptEvent.load()) {
        event->Set();
    }
    errno = savedErrno;
}

WakeEvent& ProcessEvent() {
    static WakeEvent* event = new WakeEvent;  // lives until the process ends
    return *event;
}

}  // namespace

InterruptGuard::InterruptGuard() : event_(ProcessEvent()) {
    // Reset and cleared before the event is published and the handler installed, so an earlier
    // guard's Ctrl-C does not end this one's work at once.
    event_.Reset();
    interrupted = false;
    interruptEvent = &event_;
    struct sigaction handler {};
    handler.sa_handler = OnInterrupt;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGINT, &handler, &saved_);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &saved_, nullptr);
    interruptEvent = nullptr;
}

bool InterruptGuard::Interrupted() {
    return interrupted;
}
