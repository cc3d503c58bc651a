#pragma once

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "AdapterInfo.h"
#include "FakeIpHelper.h"

// A small machine for the IP helper fake: two adapters whose order differs from their
// index order (so "the first adapter" and "the selected row's adapter" tell apart), a
// loopback address without an adapter, and a route table to fill.
namespace RouteFixture {

inline constexpr uint32_t kWlanIndex = 5;  // the first adapter
inline constexpr uint32_t kEthIndex = 2;
inline constexpr uint32_t kLoopbackIndex = 1;
inline constexpr uint32_t kBareIndex = 9;  // an interface without an IPv4 address

inline uint32_t A(const char* dotted) {
    return inet_addr(dotted);
}

inline IpHelper::RouteRow Route(const char* destination, const char* mask, const char* gateway, uint32_t index,
                                uint32_t metric) {
    IpHelper::RouteRow r;
    r.destination = A(destination);
    r.mask = A(mask);
    r.gateway = A(gateway);
    r.interfaceIndex = index;
    r.metric[0] = metric;
    r.type = r.gateway != 0 ? 4 : 3;
    r.protocol = 3;
    return r;
}

inline AdapterInfo Adapter(const char* name, uint32_t index, std::vector<uint8_t> mac, const char* address) {
    AdapterInfo a;
    a.name = name;
    a.index = index;
    a.mac = std::move(mac);
    a.currentAddress = {address, "255.255.255.128"};
    a.addressList = {a.currentAddress};
    return a;
}

inline void Install(FakeIpHelper& ip) {
    ip.adapters = {Adapter("wlan0", kWlanIndex, {0x08, 0x00, 0x09, 0x4C, 0x41, 0x31}, "203.0.113.10"),
                   Adapter("eth0", kEthIndex, {0x00, 0x0C, 0x29, 0x4C, 0x41, 0x30}, "198.51.100.7")};
    ip.addressTable = {{A("127.0.0.1"), kLoopbackIndex, A("255.0.0.0"), 0, 65535},
                       {A("198.51.100.7"), kEthIndex, A("255.255.255.128"), 0, 65535},
                       {A("203.0.113.10"), kWlanIndex, A("255.255.255.128"), 0, 65535},
                       {A("203.0.113.11"), kWlanIndex, A("255.255.255.128"), 0, 65535}};
}

}  // namespace RouteFixture
