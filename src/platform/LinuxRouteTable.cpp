#include "LinuxRouteTable.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "LinuxIpHelper.h"
#include "Netlink.h"
#include "RouteChanges.h"

// The main routing table's IPv4 routes (what `ip route` shows) and the interfaces'
// IPv4 addresses through libnl-route.

namespace {

struct ProtocolEntry {
    uint8_t linuxProtocol;
    uint32_t shown;
};

// Who installed a route, onto the nearest entry of the list the tools show. Suites that
// run several protocols (zebra, BIRD, XORP, gated, MRT) cannot say which one gave the
// route, so they stay "other", as does every number not listed.
constexpr ProtocolEntry kProtocols[] = {
    {RTPROT_REDIRECT, 4},  // ICMP redirect
    {RTPROT_KERNEL, 2},    // local: made by the stack from an interface's address
    {RTPROT_BOOT, 3},      // static route: `ip route add` without a protocol
    {RTPROT_STATIC, 3},    // static route
    {RTPROT_DHCP, 3},      // static route: set by the DHCP client, as by an administrator
    {RTPROT_RA, 10},       // ISO 9542: ES-IS is the OSI form of router discovery
    {RTPROT_BABEL, 8},     // Berkeley RIP or RIP-II: the distance-vector IGP
    {RTPROT_RIP, 8},       // Berkeley RIP or RIP-II
    {RTPROT_ISIS, 9},      // Dual IS-IS
    {197, 9},              // Dual IS-IS: FRR's OpenFabric, an IS-IS variant
    {RTPROT_OSPF, 13},     // Open Shortest Path First
    {RTPROT_BGP, 14},      // Border Gateway Protocol
    {RTPROT_EIGRP, 11},    // Cisco IGRP: EIGRP is its successor
    {196, 3},              // static route: FRR's staticd
};

constexpr uint32_t kShownOther = 1;
constexpr uint32_t kShownLocal = 3;
constexpr uint32_t kShownRemote = 4;

// Linux reassembles datagrams of up to 64 KiB on every interface.
constexpr uint32_t kReassemblySize = 65535;

uint32_t Ipv4Value(nl_addr* a) {
    uint32_t value = 0;
    if (a != nullptr && nl_addr_get_family(a) == AF_INET && nl_addr_get_len(a) == sizeof value) {
        std::memcpy(&value, nl_addr_get_binary_addr(a), sizeof value);
    }
    return value;
}

uint32_t MaskOfPrefix(unsigned prefix) {
    return htonl(prefix == 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1));
}

Error ReadAddressTable(std::vector<IpHelper::AddressRow>& addresses) {
    addresses.clear();
    NlSocket socket;
    NlCache cache;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    if (Error e = AllocCache(cache, [&](nl_cache** c) { return rtnl_addr_alloc_cache(socket.get(), c); })) {
        return e;
    }
    for (auto* a = First<rtnl_addr>(cache.get()); a != nullptr; a = Next(a)) {
        if (rtnl_addr_get_family(a) != AF_INET) {
            continue;
        }
        IpHelper::AddressRow row;
        row.address = Ipv4Value(rtnl_addr_get_local(a));
        row.interfaceIndex = uint32_t(rtnl_addr_get_ifindex(a));
        row.mask = MaskOfPrefix(unsigned(rtnl_addr_get_prefixlen(a)));
        row.broadcast = Ipv4Value(rtnl_addr_get_broadcast(a));
        row.reassemblySize = kReassemblySize;
        addresses.push_back(row);
    }
    return {};
}

}  // namespace

uint32_t ShownRouteType(uint8_t linuxType, bool hasGateway) {
    if (linuxType != RTN_UNICAST) {
        return kShownOther;
    }
    return hasGateway ? kShownRemote : kShownLocal;
}

uint32_t ShownRouteProtocol(uint8_t linuxProtocol) {
    for (const ProtocolEntry& p : kProtocols) {
        if (p.linuxProtocol == linuxProtocol) {
            return p.shown;
        }
    }
    return kShownOther;
}

Error LinuxIpHelper::GetRouteTable(std::vector<RouteRow>& routes) {
    routes.clear();
    NlSocket socket;
    NlCache cache;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    if (Error e =
            AllocCache(cache, [&](nl_cache** c) { return rtnl_route_alloc_cache(socket.get(), AF_INET, 0, c); })) {
        return e;
    }
    routes.reserve(size_t(nl_cache_nitems(cache.get())));
    for (auto* route = First<rtnl_route>(cache.get()); route != nullptr; route = Next(route)) {
        if (rtnl_route_get_table(route) != RT_TABLE_MAIN) {
            continue;
        }
        RouteRow row;
        nl_addr* destination = rtnl_route_get_dst(route);
        row.destination = Ipv4Value(destination);
        row.mask = MaskOfPrefix(destination != nullptr ? nl_addr_get_prefixlen(destination) : 0);
        row.protocol = ShownRouteProtocol(rtnl_route_get_protocol(route));
        row.metric[0] = rtnl_route_get_priority(route);
        // A route through several next hops is one row per hop, as each has its own
        // gateway and interface; a route with none (a blackhole) is one row.
        const int hops = rtnl_route_get_nnexthops(route);
        for (int n = 0; n < std::max(hops, 1); ++n) {
            rtnl_nexthop* hop = n < hops ? rtnl_route_nexthop_n(route, n) : nullptr;
            row.gateway = hop != nullptr ? Ipv4Value(rtnl_route_nh_get_gateway(hop)) : 0;
            row.interfaceIndex = hop != nullptr ? uint32_t(rtnl_route_nh_get_ifindex(hop)) : 0;
            row.type = ShownRouteType(rtnl_route_get_type(route), row.gateway != 0);
            routes.push_back(row);
        }
    }
    return {};
}

Error LinuxIpHelper::GetAddressTable(std::vector<AddressRow>& addresses) {
    return ReadAddressTable(addresses);
}

Ipv4Route LinuxIpHelper::ChangedRoute(const RouteRow& row) {
    return {row.destination, row.mask, row.gateway, row.interfaceIndex, row.metric[0]};
}

Error LinuxIpHelper::RouteChangeError(int e) {
    if (e == EINVAL) {
        return Error::Documented(kErrorInvalidParameter);
    }
    if (e == EOPNOTSUPP) {
        return Error::Documented(kErrorNotSupported);
    }
    return e != 0 ? Error::System(e) : Error();
}

Error LinuxIpHelper::CreateRoute(const RouteRow& route) {
    return RouteChangeError(RouteChanges::Add(ChangedRoute(route)));
}

Error LinuxIpHelper::SetRoute(const RouteRow& old, const RouteRow& route) {
    return RouteChangeError(RouteChanges::Change(ChangedRoute(old), ChangedRoute(route)));
}

Error LinuxIpHelper::DeleteRoute(const RouteRow& route) {
    return RouteChangeError(RouteChanges::Delete(ChangedRoute(route)));
}
