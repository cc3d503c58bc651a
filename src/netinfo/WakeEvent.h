#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

// An auto-reset event: one Set lets exactly one Wait through, the waiting one or the next.
// It is an eventfd, so a blocking call that polls a descriptor can wait on it too (an
// ICMP echo's wait ends on Stop through IcmpEcho::Request::cancelFd), and Set is a
// single write, which a signal handler may call.
class WakeEvent {
  public:
    WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "eventfd");
        }
    }
    ~WakeEvent() { close(fd_); }
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Readable while the event is set; Wait and Reset read it, others only poll it.
    int Fd() const { return fd_; }

    // Async-signal-safe.
    void Set() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);  // fails only when set 2^64 - 2 times
    }

    void Reset() {
        uint64_t count;
        [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);  // EAGAIN: was not set
    }

    // True when the event was set (the wait resets it again), false after the time-out.
    bool Wait(std::chrono::milliseconds timeout) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            const int ready = poll(&p, 1, int(std::max<decltype(left)>(left, 0)));
            // The read resets it; another waiter may have been first (EAGAIN): wait on.
            uint64_t count;
            if (ready > 0 && read(fd_, &count, sizeof count) == sizeof count) {
                return true;
            }
            if (ready == 0 || left <= 0) {
                return false;
            }
        }
    }

  private:
    const int fd_;
};
