#pragma once

#include <atomic>
#include <optional>

#include "FakeResolver.h"
#include "StallWatch.h"

// Looks a name up as the fake does once the test lets the look-up go: a slow name server.
// Without a held call it answers at once.
class SlowResolver : public FakeResolver {
  public:
    std::optional<uint32_t> AddressOf(const QString& host) override {
        if (held) {
            held->Hold();
        }
        const std::optional<uint32_t> address = FakeResolver::AddressOf(host);
        ++answered;
        return address;
    }
    std::optional<HeldCall> held;
    std::atomic<int> answered{0};
};
