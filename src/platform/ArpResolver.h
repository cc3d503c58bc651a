#pragma once

#include <cstdint>

#include "Error.h"

// The MAC address of an IPv4 neighbour, asked for on the network (the tools' SendARP).
class ArpResolver {
  public:
    // Documented codes the tools compare against.
    static constexpr uint32_t kErrorGenFailure = 31;        // the system refused the request
    static constexpr uint32_t kErrorBadNetName = 67;        // no answer came
    static constexpr uint32_t kErrorInvalidParameter = 87;  // no adapter owns the source address

    virtual ~ArpResolver() = default;

    // Asks for the MAC of `destination` from `source` (both IPv4, network byte order; a
    // source of 0, or one that no ARP-speaking adapter owns, lets the route to the
    // destination choose the adapter). Waits at most about a second. No error and the six
    // bytes in `mac` on success, else a documented code above or a system error.
    virtual Error SendArp(uint32_t destination, uint32_t source, uint8_t mac[6]) = 0;
};
