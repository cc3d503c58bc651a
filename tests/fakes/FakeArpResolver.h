#pragma once

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "ArpResolver.h"

// Knows the MACs it is given (by IPv4 address, network byte order); any other address
// gets no answer. Keeps every request.
class FakeArpResolver : public ArpResolver {
  public:
    struct Call {
        uint32_t destination;
        uint32_t source;
    };

    Error SendArp(uint32_t destination, uint32_t source, uint8_t mac[6]) override {
        calls.push_back({destination, source});
        auto it = macs.find(destination);
        if (it == macs.end()) {
            return Error::Documented(kErrorBadNetName);
        }
        std::memcpy(mac, it->second.data(), 6);
        return {};
    }

    std::map<uint32_t, std::array<uint8_t, 6>> macs;
    std::vector<Call> calls;
};
