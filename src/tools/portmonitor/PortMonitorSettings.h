#pragma once

#include "IntSetting.h"

// The Port Monitor page's settings in "Options".
struct PortMonitorSettings {
    // The auto refresh's interval, in seconds as entered.
    static inline const IntSetting PMAutoRefrshTime{"Options", "PMAutoRefrshTime", 30};
    // A timer's interval is an int of milliseconds.
    static constexpr int kMinSeconds = 1;
    static constexpr int kMaxSeconds = 2147483;
};
