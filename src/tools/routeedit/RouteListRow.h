#pragma once

#include <cstdint>

#include "AdapterInfo.h"
#include "IpHelper.h"

// One line of the route list: the route as the system gives it, with the interface's
// address and the adapter that holds that address.
struct RouteListRow {
    IpHelper::RouteRow route;
    // The first IPv4 address of the route's interface; 0 when it has none.
    uint32_t interfaceAddress = 0;
    // The adapter whose current address that is; null when none. It points into the
    // engine's adapter list and lives until the engine's next refresh.
    const AdapterInfo* adapter = nullptr;
};
