#pragma once

#include <arpa/inet.h>

#include <cstdint>

#include "IcmpEcho.h"

// The lab's router and the target four hops behind it, as the trace tests script them.
inline const uint32_t kRouter = inet_addr("203.0.113.1");
inline const uint32_t kTarget = inet_addr("203.0.113.162");

// One scripted echo answer from `source`.
inline IcmpEcho::Reply Answer(uint32_t source, uint32_t status, uint32_t ms) {
    IcmpEcho::Reply r;
    r.source = source;
    r.status = status;
    r.roundTripMs = ms;
    return r;
}
