// Feeds arbitrary bytes to the readers of the system's DHCP and name-server state, as a
// damaged or hostile lease file, NetworkManager or networkd state file or resolv.conf
// would. Every address they return must be dotted IPv4 text; name-server lists may also
// hold IPv6 addresses, after every IPv4 one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "DhcpLease.h"
#include "NetStateFiles.h"

namespace {

void CheckAddress(const std::string& address) {
    if (!address.empty() && !IsIpv4Text(address)) {
        std::abort();
    }
}

void CheckServers(const std::vector<std::string>& servers) {
    bool ipv6Seen = false;
    for (const std::string& s : servers) {
        const bool v4 = IsIpv4Text(s);
        if ((!v4 && !IsIpv6Text(s)) || (v4 && ipv6Seen)) {
            std::abort();
        }
        ipv6Seen = ipv6Seen || !v4;
    }
}

void CheckLease(const DhcpLease& lease) {
    CheckAddress(lease.address);
    CheckAddress(lease.mask);
    CheckAddress(lease.server);
    CheckServers(lease.dnsServers);
    for (const auto* list : {&lease.routers, &lease.winsServers}) {
        for (const std::string& a : *list) {
            CheckAddress(a);
        }
    }
    if (lease.address.empty() || lease.obtained < 0 || lease.expires < 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const DhcpLease& lease : ParseDhclientLeases(text)) {
        CheckLease(lease);
    }
    if (auto lease = ParseNetworkdLease(text, 1796400000)) {
        CheckLease(*lease);
    }
    if (auto lease = ParseNetworkManagerLease(text)) {
        CheckLease(*lease);
    }
    CheckServers(ParseResolvConfServers(text));
    CheckServers(ParseServerList(StateFileValue(text, "DNS")));
    return 0;
}
