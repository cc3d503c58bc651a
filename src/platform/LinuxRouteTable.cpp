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

struct RouteDeleter {
    void operator()(rtnl_route* r) const { rtnl_route_put(r); }
};
using RouteObject = std::unique_ptr<rtnl_route, RouteDeleter>;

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

// The prefix length of a mask (network byte order), or -1 when its ones are not all in
// front: Linux keys routes by prefix length, so such a mask names no route it can hold.
int PrefixOfMask(uint32_t mask) {
    const uint32_t host = ntohl(mask);
    const int ones = std::popcount(host);
    return MaskOfPrefix(unsigned(ones)) == mask ? ones : -1;
}

// A route of the main IPv4 table as the row describes it: destination, mask, gateway
// (none when 0), interface (none when 0) and metric[0] as its priority.
Error BuildRoute(const IpHelper::RouteRow& row, RouteObject& route) {
    const int prefix = PrefixOfMask(row.mask);
    if (prefix < 0) {
        return Error::Documented(IpHelper::kErrorInvalidParameter);
    }
    route.reset(rtnl_route_alloc());
    rtnl_nexthop* hop = rtnl_route_nh_alloc();
    NlAddress destination = Ipv4Address(row.destination);
    if (!route || hop == nullptr || !destination) {
        rtnl_route_nh_free(hop);
        return Error::System(ENOMEM);
    }
    nl_addr_set_prefixlen(destination.get(), prefix);
    rtnl_route_set_family(route.get(), AF_INET);
    rtnl_route_set_table(route.get(), RT_TABLE_MAIN);
    rtnl_route_set_dst(route.get(), destination.get());
    rtnl_route_set_priority(route.get(), row.metric[0]);
    if (row.gateway != 0) {
        NlAddress gateway = Ipv4Address(row.gateway);
        if (!gateway) {
            rtnl_route_nh_free(hop);
            return Error::System(ENOMEM);
        }
        rtnl_route_nh_set_gateway(hop, gateway.get());
    }
    if (row.interfaceIndex != 0) {
        rtnl_route_nh_set_ifindex(hop, int(row.interfaceIndex));
    }
    rtnl_route_add_nexthop(route.get(), hop);  // the route owns the hop now
    return {};
}

// Keeps the errno of the kernel's answer: libnl turns it into its own smaller set of
// numbers, and the user is to see the system's text for what really went wrong.
int KeepKernelError(sockaddr_nl*, nlmsgerr* answer, void* kept) {
    *static_cast<int*>(kept) = -answer->error;
    return NL_STOP;
}

// Sends one change of the route table and waits for the kernel's answer.
Error ChangeRoute(rtnl_route* route, bool remove, int flags) {
    NlSocket socket;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    int kernelError = 0;
    nl_socket_modify_err_cb(socket.get(), NL_CB_CUSTOM, KeepKernelError, &kernelError);
    const int e = remove ? rtnl_route_delete(socket.get(), route, flags) : rtnl_route_add(socket.get(), route, flags);
    if (e >= 0) {
        return {};
    }
    return kernelError != 0 ? Error::System(kernelError) : ErrorOfNl(e);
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

// Adds the route the row describes as a static unicast route. A gateway that is one of
// the interface's own addresses asks for a route straight onto that interface's link.
Error AddRoute(const IpHelper::RouteRow& row, int flags) {
    IpHelper::RouteRow wanted = row;
    if (row.gateway != 0) {
        std::vector<IpHelper::AddressRow> own;
        if (Error e = ReadAddressTable(own)) {
            return e;
        }
        for (const IpHelper::AddressRow& a : own) {
            if (a.address == row.gateway && (row.interfaceIndex == 0 || a.interfaceIndex == row.interfaceIndex)) {
                wanted.gateway = 0;
                wanted.interfaceIndex = a.interfaceIndex;
                break;
            }
        }
    }
    RouteObject route;
    if (Error e = BuildRoute(wanted, route)) {
        return e;
    }
    rtnl_route_set_protocol(route.get(), RTPROT_STATIC);
    rtnl_route_set_type(route.get(), RTN_UNICAST);
    return ChangeRoute(route.get(), false, flags);
}

// The errors that the route functions document by number; the rest keep the system's.
Error Documented(const Error& e) {
    if (e == Error::System(EINVAL)) {
        return Error::Documented(IpHelper::kErrorInvalidParameter);
    }
    if (e == Error::System(EOPNOTSUPP)) {
        return Error::Documented(IpHelper::kErrorNotSupported);
    }
    return e;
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

Error LinuxIpHelper::CreateRoute(const RouteRow& route) {
    return Documented(AddRoute(route, NLM_F_CREATE | NLM_F_EXCL));
}

Error LinuxIpHelper::SetRoute(const RouteRow& old, const RouteRow& route) {
    if (old.destination == route.destination && old.mask == route.mask && old.gateway == route.gateway &&
        old.interfaceIndex == route.interfaceIndex && old.metric[0] == route.metric[0]) {
        return {};  // nothing Linux keeps would change
    }
    // Linux keys a route by its metric and holds one per next hop, so a new metric or
    // interface is a new route. It goes in beside the old one first: when the kernel
    // refuses it, the old route is still there.
    if (Error e = AddRoute(route, NLM_F_CREATE | NLM_F_APPEND)) {
        return Documented(e);
    }
    return DeleteRoute(old);
}

Error LinuxIpHelper::DeleteRoute(const RouteRow& route) {
    RouteObject object;
    if (Error e = BuildRoute(route, object)) {
        return e;
    }
    // As `ip route del` asks: any scope, type and protocol, so the kernel's own routes
    // and those of other programs go as well as ours.
    rtnl_route_set_scope(object.get(), RT_SCOPE_NOWHERE);
    rtnl_route_set_type(object.get(), RTN_UNSPEC);
    rtnl_route_set_protocol(object.get(), RTPROT_UNSPEC);
    return ChangeRoute(object.get(), true, 0);
}
