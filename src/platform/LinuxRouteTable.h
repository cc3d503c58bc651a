#pragma once

#include <cstdint>

// How a Linux route shows as IpHelper::RouteRow's type and protocol (the values the
// route list and the IP report name): the one place that decides it.

// "Route type": 4 Remote for a unicast route through a gateway, 3 local for one
// straight onto the link, 1 other for the kinds that carry no traffic onward
// (blackhole, unreachable, prohibit, throw, ...). `linuxType` is an RTN_* value.
uint32_t ShownRouteType(uint8_t linuxType, bool hasGateway);

// "Protocol generated route": the nearest entry for the RTPROT_* value that says who
// installed the route; 1 other for one that has no nearer entry.
uint32_t ShownRouteProtocol(uint8_t linuxProtocol);
