#pragma once

#include <cstdint>

#include "IntSetting.h"
#include "StringSetting.h"

// The Ping page's settings in "Options" and its address history. The data size is
// SharedOptions::PingSizeSelIndex, which other tools read too.
struct PingSettings {
    // "PingNoLoop" stores the id of the chosen radio button.
    static constexpr uint32_t kCountRadioId = 1074;
    static constexpr uint32_t kLoopRadioId = 1075;

    static inline const IntSetting PingCheckMac{"Options", "PingCheckMac", 1};
    static inline const IntSetting PingTimeout{"Options", "PingTimeout", 1};
    static inline const IntSetting PingCount{"Options", "PingCount", 4};
    static inline const IntSetting PingNoLoop{"Options", "PingNoLoop", kCountRadioId};
    // The two hosts offered while the history is empty: public web hosts, so they are
    // settings that a test or an isolated network can point elsewhere.
    static inline const StringSetting PingDefaultHost1{"Options", "PingDefaultHost1", "www.debian.org"};
    static inline const StringSetting PingDefaultHost2{"Options", "PingDefaultHost2", "www.kernel.org"};

    // The address history, shared with the other pages that take a host.
    static inline const char kHistorySection[] = "HostNameIPList";
    static inline const char kHistorySelection[] = "PingSel";
    static constexpr int kHistorySize = 100;
};
