#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One DHCP lease as a DHCP client or network manager keeps it. Addresses are dotted
// IPv4 text; times are seconds since the epoch, 0 when unknown.
struct DhcpLease {
    std::string interface;
    std::string address;
    std::string mask;
    std::string server;
    std::vector<std::string> routers;
    std::vector<std::string> dnsServers;
    std::vector<std::string> winsServers;
    time_t obtained = 0;
    time_t expires = 0;
};

// The leases of an ISC dhclient lease file, in file order (the newest last). Damaged
// or incomplete blocks are skipped; a block without an address is dropped.
std::vector<DhcpLease> ParseDhclientLeases(std::string_view text);

// systemd-networkd's lease file (/run/systemd/netif/leases/<ifindex>). It holds the
// lease's lifetime but not when it began: `written`, the file's modification time, is
// when networkd last (re)acquired it.
std::optional<DhcpLease> ParseNetworkdLease(std::string_view text, time_t written);

// NetworkManager's device state file (/run/NetworkManager/devices/<ifindex>), its
// [dhcp4] section.
std::optional<DhcpLease> ParseNetworkManagerLease(std::string_view text);
