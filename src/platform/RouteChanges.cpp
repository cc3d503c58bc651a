/*
 * Each change is one rtnetlink request on a new NETLINK_ROUTE channel, opened per call. Add and
 * Change go through AddWith, which checks the mask, asks whether the gateway is an address of the
 * machine itself and then sends RTM_NEWROUTE. Delete sends RTM_DELROUTE. RouteBody builds the
 * message for both.
 */
#include "RouteChanges.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "NetlinkChannel.h"

namespace {

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Prefix 24 gives
// ~(0x100 - 1) = 0xFFFFFF00, which htonl turns into 255.255.255.0.
uint32_t MaskOfPrefix(int prefix) {
    return htonl(prefix == 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1));
}

// The interface that holds `address` as one of its own, or 0. Only the interface
// `wanted` counts when it is not 0.
int OwnAddressInterface(NetlinkChannel& channel, uint32_t address, uint32_t wanted, uint32_t& found) {
    ifaddrmsg request{};
    request.ifa_family = AF_INET;
    found = 0;
    // Dumps the IPv4 addresses and compares each IFA_LOCAL attribute with `address` byte for byte,
    // both in network order. Once `found` is set, later messages are skipped, so the first match
    // wins.
    return channel.Ask(RTM_GETADDR, NLM_F_DUMP, NetlinkBody(request), [&](const nlmsghdr& m) {
        const auto* a = NetlinkPayload<ifaddrmsg>(m);
        if (m.nlmsg_type != RTM_NEWADDR || a == nullptr || a->ifa_family != AF_INET || found != 0 ||
            (wanted != 0 && a->ifa_index != wanted)) {
            return;
        }
        int length = int(IFA_PAYLOAD(&m));
        for (const rtattr* at = IFA_RTA(a); RTA_OK(at, length); at = RTA_NEXT(at, length)) {
            if (at->rta_type == IFA_LOCAL && RTA_PAYLOAD(at) == sizeof address &&
                std::memcmp(RTA_DATA(at), &address, sizeof address) == 0) {
                found = a->ifa_index;
            }
        }
    });
}

// The request body of `route` in the main table: destination and prefix, the metric as
// priority, the gateway and interface when given.
std::vector<uint8_t> RouteBody(const Ipv4Route& route, int prefix, uint8_t protocol, uint8_t scope, uint8_t type) {
    rtmsg header{};
    header.rtm_family = AF_INET;
    header.rtm_dst_len = uint8_t(prefix);
    header.rtm_table = RT_TABLE_MAIN;
    header.rtm_protocol = protocol;
    header.rtm_scope = scope;
    header.rtm_type = type;
    std::vector<uint8_t> body = NetlinkBody(header);
    // Prefix 0 is the default route, which carries no destination.
    if (prefix > 0) {
        AppendAttribute(body, RTA_DST, &route.destination, sizeof route.destination);
    }
    AppendAttribute(body, RTA_PRIORITY, &route.metric, sizeof route.metric);
    if (route.gateway != 0) {
        AppendAttribute(body, RTA_GATEWAY, &route.gateway, sizeof route.gateway);
    }
    if (route.interfaceIndex != 0) {
        AppendAttribute(body, RTA_OIF, &route.interfaceIndex, sizeof route.interfaceIndex);
    }
    return body;
}

int AddWith(const Ipv4Route& route, uint16_t flags) {
    const int prefix = RouteChanges::PrefixOfMask(route.mask);
    if (prefix < 0) {
        return EINVAL;
    }
    NetlinkChannel channel;
    if (int e = channel.Open(NETLINK_ROUTE)) {
        return e;
    }
    Ipv4Route wanted = route;
    if (route.gateway != 0) {
        uint32_t own = 0;
        if (int e = OwnAddressInterface(channel, route.gateway, route.interfaceIndex, own)) {
            return e;
        }
        // The machine's own address is no next hop, so the route goes straight onto that
        // interface's link, with RT_SCOPE_LINK below.
        if (own != 0) {
            wanted.gateway = 0;
            wanted.interfaceIndex = own;
        }
    }
    // A route through a gateway reaches beyond the link; one without reaches the link only.
    const uint8_t scope = wanted.gateway != 0 ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
    return channel.Ask(RTM_NEWROUTE, flags, RouteBody(wanted, prefix, RTPROT_STATIC, scope, RTN_UNICAST));
}

}  // namespace

namespace RouteChanges {

int PrefixOfMask(uint32_t mask) {
    const int ones = std::popcount(ntohl(mask));
    return MaskOfPrefix(ones) == mask ? ones : -1;
}

int Add(const Ipv4Route& route) {
    return AddWith(route, NLM_F_CREATE | NLM_F_EXCL);
}

int Change(const Ipv4Route& old, const Ipv4Route& route) {
    if (old == route) {
        return 0;  // nothing Linux keeps would change
    }
    // The old route is deleted only after the kernel took the new one, so a refused add leaves the
    // table as it was.
    if (int e = AddWith(route, NLM_F_CREATE | NLM_F_APPEND)) {
        return e;
    }
    return Delete(old);
}

int Delete(const Ipv4Route& route) {
    const int prefix = PrefixOfMask(route.mask);
    if (prefix < 0) {
        return EINVAL;
    }
    NetlinkChannel channel;
    if (int e = channel.Open(NETLINK_ROUTE)) {
        return e;
    }
    // With protocol, scope and type unspecified, the route is matched by destination, prefix,
    // metric, gateway and interface alone.
    return channel.Ask(RTM_DELROUTE, 0, RouteBody(route, prefix, RTPROT_UNSPEC, RT_SCOPE_NOWHERE, RTN_UNSPEC));
}

}  // namespace RouteChanges
