#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// One network adapter as the IP helper reports it. Addresses are dotted-decimal ASCII
// text ("0.0.0.0" or empty means none), so the tools show them as they come.
struct AdapterInfo {
    struct AddressEntry {
        std::string address;
        std::string mask;
    };

    // Interface types the tools compare against (the IP helper's MIB_IF_TYPE values).
    enum Type : uint32_t {
        kTypeOther = 1,
        kTypeEthernet = 6,
        kTypeTokenRing = 9,
        kTypePpp = 23,
        kTypeLoopback = 24,
        kTypeSlip = 28,
        kTypeIeee80211 = 71,
        kTypeTunnel = 131,
    };

    std::string name;          // the interface name, e.g. "eth0"
    std::string description;   // the interface alias when set, else empty
    std::vector<uint8_t> mac;  // at most 8 bytes; empty when the link has none
    uint32_t index = 0;
    uint32_t type = kTypeOther;
    bool dhcpEnabled = false;
    AddressEntry currentAddress;            // the primary IPv4 address
    std::vector<AddressEntry> addressList;  // every IPv4 address, primary first
    std::vector<AddressEntry> gatewayList;  // gateways of the adapter's default routes
    AddressEntry dhcpServer;
    bool haveWins = false;
    AddressEntry primaryWins;
    AddressEntry secondaryWins;
    time_t leaseObtained = 0;  // seconds since the epoch, 0 when unknown
    time_t leaseExpires = 0;
    std::vector<std::string> ipv6Addresses;  // every IPv6 address, in the kernel's order
};
