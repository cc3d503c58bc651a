#pragma once

#include <csignal>

#include "WakeEvent.h"

// Ctrl-C ends a command's work instead of the process while the guard lives: the signal
// sets the guard's event, which cuts short every wait that polls it beside its socket,
// and Interrupted() turns true. The event is never closed: a handler may still be
// running on another thread while the guard goes away, and its write must not reach a
// closed (or reused) descriptor.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    WakeEvent& Event() { return event_; }
    // True once Ctrl-C came while this guard lived.
    static bool Interrupted();

  private:
    WakeEvent& event_;
    struct sigaction saved_ {};
};
