#pragma once

#include "IntSetting.h"

// The Wake on LAN page's settings in "Options", with the ranges its fields accept.
struct WolSettings {
    static inline const IntSetting WoLPlaySound{"Options", "WoLPlaySound", 1};
    static inline const IntSetting WoLDelay{"Options", "WoLDelay", 100};
    static inline const IntSetting WoLRetry{"Options", "WoLRetry", 3};

    static constexpr int kMaxRetry = 30;
    static constexpr int kMaxDelayMs = 3000;
    // The UDP port the page's fields start with, and the command's without --port.
    static constexpr int kDefaultPort = 4;
};
