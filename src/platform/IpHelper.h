#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AdapterInfo.h"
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

    // DNS and autoconfiguration state of one adapter.
    struct PerAdapterInfo {
        bool autoconfigEnabled = false;
        bool autoconfigActive = false;
        std::vector<std::string> dnsServers;  // dotted text, in the system's order
    };

    virtual ~IpHelper() = default;

    // The adapters in the system's order; an empty list when there are none.
    virtual Error GetAdapters(std::vector<AdapterInfo>& adapters) = 0;
    virtual Error GetAdapterIndex(const std::string& name, uint32_t& index) = 0;
    virtual Error GetPerAdapterInfo(uint32_t index, PerAdapterInfo& info) = 0;
    // Both name the adapter by index and name; the two must belong to one adapter.
    virtual Error ReleaseAddress(uint32_t index, const std::string& name) = 0;
    virtual Error RenewAddress(uint32_t index, const std::string& name) = 0;
    // The gateway of the route that traffic to `destination` takes (both IPv4, network
    // byte order); 0 when no router is in the way (a host on one of our links, our own
    // address, a broadcast). A system error when no route leads there.
    virtual Error GetRouteGateway(uint32_t destination, uint32_t& gateway) = 0;
};
