#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AdapterInfo.h"
#include "AddressChangeNotice.h"
#include "Error.h"

// The system's IP configuration: adapters, DHCP release and renew, per-adapter DNS, the
// route to an address.
// Every call returns no error on success, else a system error or one of the documented
// codes below that the tools compare against.
class IpHelper {
  public:
    static constexpr uint32_t kErrorFileNotFound = 2;       // no DHCP client program
    static constexpr uint32_t kErrorGenFailure = 31;        // the DHCP client failed
    static constexpr uint32_t kErrorNotSupported = 50;      // the adapter has no DHCP client
    static constexpr uint32_t kErrorInvalidParameter = 87;  // no adapter of that index and name
    static constexpr uint32_t kErrorSemTimeout = 121;       // the DHCP client did not finish in time
    static constexpr uint32_t kErrorWholeAdapter = 1230;    // only by disconnecting the adapter (below)

    // DNS and autoconfiguration state of one adapter.
    struct PerAdapterInfo {
        bool autoconfigEnabled = false;
        bool autoconfigActive = false;
        std::vector<std::string> dnsServers;  // dotted text, in the system's order
    };

    // One IPv4 route of the main routing table. Addresses in network byte order; type
    // and protocol already carry the values the tools show ("Route type": 3 local, 4
    // Remote; "Protocol generated route": 2 local, 3 static route, ...).
    struct RouteRow {
        uint32_t destination = 0;
        uint32_t mask = 0;
        uint32_t policy = 0;
        uint32_t gateway = 0;
        uint32_t interfaceIndex = 0;
        uint32_t type = 0;
        uint32_t protocol = 0;
        uint32_t age = 0;  // seconds
        uint32_t nextHopAs = 0;
        uint32_t metric[5] = {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    };
    // One IPv4 address of an interface (network byte order).
    struct AddressRow {
        uint32_t address = 0;
        uint32_t interfaceIndex = 0;
        uint32_t mask = 0;
        uint32_t broadcast = 0;
        uint32_t reassemblySize = 0;
    };
    // One IPv4 neighbour (ARP) entry; type 2 invalid, 3 dynamic, 4 static, 1 other.
    struct NeighbourRow {
        uint32_t interfaceIndex = 0;
        uint32_t address = 0;  // network byte order
        std::vector<uint8_t> mac;
        uint32_t type = 0;
    };
    // The kernel's IP, TCP and UDP counters and the sizes of the tables they describe.
    // `snmp` holds the groups that could be read ("Ip", "Tcp", "Udp"), each counter
    // under its MIB name ("InReceives", "RtoMin", ...); the kernel keeps them 64-bit.
    struct Statistics {
        std::map<std::string, std::map<std::string, int64_t>> snmp;
        int64_t interfaces = 0;      // network interfaces, loopback included
        int64_t tcpConnections = 0;  // IPv4 TCP sockets in any state
        int64_t udpEndpoints = 0;    // IPv4 UDP sockets
    };

    virtual ~IpHelper() = default;

    // The adapters in the system's order; an empty list when there are none.
    virtual Error GetAdapters(std::vector<AdapterInfo>& adapters) = 0;
    virtual Error GetAdapterIndex(const std::string& name, uint32_t& index) = 0;
    virtual Error GetPerAdapterInfo(uint32_t index, PerAdapterInfo& info) = 0;
    // Both name the adapter by index and name; the two must belong to one adapter. They
    // touch the DHCP lease alone. Where the adapter's network manager can give the lease
    // back only by disconnecting the whole adapter, which takes its other addresses
    // (fixed ones, IPv6) down with it, they change nothing and return kErrorWholeAdapter.
    virtual Error ReleaseAddress(uint32_t index, const std::string& name) = 0;
    virtual Error RenewAddress(uint32_t index, const std::string& name) = 0;
    // That wider step, for a caller that has asked the user: disconnects the adapter and,
    // with `renew`, connects it again. kErrorNotSupported where there is no such step.
    virtual Error DisconnectAdapter(uint32_t /*index*/, const std::string& /*name*/, bool /*renew*/) {
        return Error::Documented(kErrorNotSupported);
    }
    // The gateway of the route that traffic to `destination` takes (both IPv4, network
    // byte order); 0 when no router is in the way (a host on one of our links, our own
    // address, a broadcast). A system error when no route leads there.
    virtual Error GetRouteGateway(uint32_t destination, uint32_t& gateway) = 0;

    // The tables, each read once per call, in the system's order.
    virtual Error GetRouteTable(std::vector<RouteRow>& routes) = 0;
    virtual Error GetAddressTable(std::vector<AddressRow>& addresses) = 0;
    virtual Error GetNeighbourTable(std::vector<NeighbourRow>& neighbours) = 0;
    // Route changes on the main table (the row's destination, mask, gateway, interface
    // and metric[0]). SetRoute changes the route that matches `old` into `route`.
    virtual Error CreateRoute(const RouteRow& route) = 0;
    virtual Error SetRoute(const RouteRow& old, const RouteRow& route) = 0;
    virtual Error DeleteRoute(const RouteRow& route) = 0;
    // The counters; an error when none of them could be read.
    virtual Error GetStatistics(Statistics& statistics) = 0;
    // Starts listening for address and interface changes; none are missed from here on.
    virtual Error NotifyAddressChange(std::unique_ptr<AddressChangeNotice>& notice) = 0;
};
