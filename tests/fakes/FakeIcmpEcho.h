#pragma once

#include <poll.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "IcmpEcho.h"

// Answers each request with the next scripted reply (a timed-out reply once the script
// is used up) and keeps every request it was sent. Like the real one it counts a scripted
// ICMP error (unreachable, TTL expired) as an answer, a time-out or failure as none.
//
// A silent fake (Silent) stands for a host that never answers: Send waits out the
// request's time-out, cut short only by the request's cancel descriptor as the real wait
// is, and counts the waits that ended (Ended).
//
// Send may run on a worker thread: while one may be sending, a test reads and scripts
// through Requests() and Script(), which take the lock; the public lists are for tests
// without threads.
class FakeIcmpEcho : public IcmpEcho {
  public:
    int Send(const Request& request, Reply& reply) override {
        if (silent_) {
            {
                std::lock_guard lock(mutex_);
                requests.push_back(request);
            }
            pollfd cancel{request.cancelFd, POLLIN, 0};
            poll(&cancel, request.cancelFd >= 0 ? 1 : 0, int(request.timeoutMs));
            reply = Reply{};
            ++ended_;
            return 0;
        }
        std::lock_guard lock(mutex_);
        requests.push_back(request);
        if (next_ >= replies.size()) {
            reply = Reply{};
            return 0;
        }
        reply = replies[next_++];
        return reply.status == kRequestTimedOut || reply.status == kGeneralFailure ? 0 : 1;
    }

    std::vector<Request> Requests() const {
        std::lock_guard lock(mutex_);
        return requests;
    }

    // Replaces the replies still to come.
    void Script(std::vector<Reply> next) {
        std::lock_guard lock(mutex_);
        replies = std::move(next);
        next_ = 0;
    }

    void Silent(bool silent) { silent_ = silent; }
    int Ended() const { return ended_; }

    std::vector<Reply> replies;
    std::vector<Request> requests;

  private:
    mutable std::mutex mutex_;
    size_t next_ = 0;
    std::atomic<bool> silent_ = false;
    std::atomic<int> ended_ = 0;
};
