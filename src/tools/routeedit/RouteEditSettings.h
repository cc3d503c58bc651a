#pragma once

#include "IntSetting.h"

// The Route Edit page's setting in "Options".
struct RouteEditSettings {
    // The check box "Use default interface index and metric".
    static inline const IntSetting RouteEditEnableDefault{"Options", "RouteEditEnableDefault", 1};
};
