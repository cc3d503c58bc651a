#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "NetbiosNameService.h"

// Answers a node status request with the datagram the test gives for the asked address;
// other addresses stay silent. Like a real name service it puts the request's
// transaction id (its first two bytes) into the answer, unless `keepAnswerIds` asks for
// the given bytes as they are. Keeps every request.
class FakeNetbiosNameService : public NetbiosNameService {
  public:
    struct Call {
        uint32_t address;
        std::vector<uint8_t> request;
        int waitMs;
    };

    std::optional<std::vector<uint8_t>> NodeStatus(uint32_t address, const std::vector<uint8_t>& request,
                                                   int waitMs) override {
        std::lock_guard lock(mutex_);
        calls.push_back({address, request, waitMs});
        auto it = answers.find(address);
        if (it == answers.end()) {
            return std::nullopt;
        }
        std::vector<uint8_t> answer = it->second;
        if (!keepAnswerIds && answer.size() >= 2 && request.size() >= 2) {
            answer[0] = request[0];
            answer[1] = request[1];
        }
        return answer;
    }

    std::map<uint32_t, std::vector<uint8_t>> answers;  // by IPv4 address, network byte order
    bool keepAnswerIds = false;
    std::vector<Call> calls;

  private:
    std::mutex mutex_;
};
