#include "LinuxNeighbourTable.h"

#include <linux/neighbour.h>
#include <netinet/in.h>
#include <netlink/route/neighbour.h>

#include <cstring>

#include "LinuxIpHelper.h"
#include "Netlink.h"

// The kernel's IPv4 neighbour table through libnl-route.

namespace {

constexpr uint32_t kOther = 1;

// The kernel's states, first match wins. Entries the administrator set (permanent) and
// those that need no resolution (noarp: broadcast, multicast, point-to-point) never age
// out: static. Every state that holds a learned address and ages: dynamic. An entry
// still being resolved or given up on holds no usable address: invalid. Anything else
// (NUD_NONE) is other.
constexpr struct {
    int states;
    uint32_t type;
} kNeighbourTypes[] = {
    {NUD_PERMANENT | NUD_NOARP, 4},
    {NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE, 3},
    {NUD_INCOMPLETE | NUD_FAILED, 2},
};

}  // namespace

uint32_t NeighbourTypeOf(int state) {
    for (const auto& entry : kNeighbourTypes) {
        if ((state & entry.states) != 0) {
            return entry.type;
        }
    }
    return kOther;
}

Error LinuxIpHelper::GetNeighbourTable(std::vector<NeighbourRow>& neighbours) {
    neighbours.clear();
    NlSocket socket;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    NlCache cache;
    if (Error e = AllocCache(cache, [&](nl_cache** c) { return rtnl_neigh_alloc_cache(socket.get(), c); })) {
        return e;
    }
    for (auto* entry = First<rtnl_neigh>(cache.get()); entry != nullptr; entry = Next(entry)) {
        nl_addr* destination = rtnl_neigh_get_dst(entry);
        if (rtnl_neigh_get_family(entry) != AF_INET || destination == nullptr || nl_addr_get_len(destination) != 4) {
            continue;
        }
        NeighbourRow row;
        row.interfaceIndex = uint32_t(rtnl_neigh_get_ifindex(entry));
        std::memcpy(&row.address, nl_addr_get_binary_addr(destination), 4);
        if (nl_addr* link = rtnl_neigh_get_lladdr(entry)) {
            const auto* bytes = static_cast<const uint8_t*>(nl_addr_get_binary_addr(link));
            row.mac.assign(bytes, bytes + nl_addr_get_len(link));
        }
        row.type = NeighbourTypeOf(rtnl_neigh_get_state(entry));
        neighbours.push_back(std::move(row));
    }
    return {};
}
