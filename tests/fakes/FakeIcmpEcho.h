#pragma once

#include <mutex>
#include <vector>

#include "IcmpEcho.h"

// Answers each request with the next scripted reply (a timed-out reply once the script
// is used up) and keeps every request it was sent. Like the real one it counts a scripted
// ICMP error (unreachable, TTL expired) as an answer, a time-out or failure as none.
//
// Send may run on a worker thread: while one may be sending, a test reads and scripts
// through Requests() and Script(), which take the lock; the public lists are for tests
// without threads.
class FakeIcmpEcho : public IcmpEcho {
  public:
    int Send(const Request& request, Reply& reply) override {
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

    std::vector<Reply> replies;
    std::vector<Request> requests;

  private:
    mutable std::mutex mutex_;
    size_t next_ = 0;
};
