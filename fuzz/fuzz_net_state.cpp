// Feeds arbitrary bytes to the readers of the system's DHCP and name-server state, as a
// damaged or hostile lease file, NetworkManager or networkd state file or resolv.conf
// would. Every address they return must be dotted IPv4 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "DhcpLease.h"
#include "NetStateFiles.h"

namespace {

void CheckAddress(const std::string& address) {
    if (!address.empty() && !IsIpv4Text(address)) {
        std::abort();
    }
}

void CheckLease(const DhcpLease& lease) {
    CheckAddress(lease.address);
    CheckAddress(lease.mask);
    CheckAddress(lease.server);
    for (const auto* list : {&lease.routers, &lease.dnsServers, &lease.winsServers}) {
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
    for (const std::string& a : ParseResolvConfServers(text)) {
        CheckAddress(a);
    }
    for (const std::string& a : ParseServerList(StateFileValue(text, "DNS"))) {
        CheckAddress(a);
    }
    return 0;
}
