#pragma once

#include <vector>

#include "IcmpEcho.h"

// Answers each request with the next scripted reply (a timed-out reply once the script
// is used up) and keeps every request it was sent. Like the real one it counts a scripted
// ICMP error (unreachable, TTL expired) as an answer, a time-out or failure as none.
class FakeIcmpEcho : public IcmpEcho {
  public:
    int Send(const Request& request, Reply& reply) override {
        requests.push_back(request);
        if (next_ >= replies.size()) {
            reply = Reply{};
            reply.status = kRequestTimedOut;
            return 0;
        }
        reply = replies[next_++];
        return reply.status == kRequestTimedOut || reply.status == kGeneralFailure ? 0 : 1;
    }

    std::vector<Reply> replies;
    std::vector<Request> requests;

  private:
    size_t next_ = 0;
};
