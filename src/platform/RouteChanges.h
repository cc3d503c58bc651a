#pragma once

#include <cstdint>

// One IPv4 route of the main table as Route Edit changes it. Addresses and the mask in
// network byte order; a gateway or interface index of 0 means none.
struct Ipv4Route {
    uint32_t destination = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    uint32_t interfaceIndex = 0;
    uint32_t metric = 0;

    bool operator==(const Ipv4Route&) const = default;
};

// The changes of the main IPv4 routing table, as single rtnetlink requests (no libnl, no
// Qt: corvinet-helper carries them out too). Each returns 0 or the kernel's errno; a mask
// whose ones are not all in front names no route Linux can hold: EINVAL.
namespace RouteChanges {

// The prefix length of a mask, or -1 when its ones are not all in front.
int PrefixOfMask(uint32_t mask);

// Adds a static unicast route. A gateway that is one of the interface's own addresses
// asks for a route straight onto that interface's link. EEXIST when it is there already.
int Add(const Ipv4Route& route);
// Turns `old` into `route`. Linux keys a route by its metric and holds one per next hop,
// so a new metric or interface is a new route: it goes in beside the old one first, and
// when the kernel refuses it, the old route is still there.
int Change(const Ipv4Route& old, const Ipv4Route& route);
// Removes the route, whatever its scope, type and protocol (as `ip route del` asks), so
// the kernel's own routes and those of other programs go as well as ours.
int Delete(const Ipv4Route& route);

}  // namespace RouteChanges
