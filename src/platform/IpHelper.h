#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AdapterInfo.h"

// The system's IP configuration: adapters, DHCP release and renew, per-adapter DNS.
// Every call returns 0 on success or an error code: a Linux errno value, or one of the
// documented codes below that the tools compare against.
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
    virtual uint32_t GetAdapters(std::vector<AdapterInfo>& adapters) = 0;
    virtual uint32_t GetAdapterIndex(const std::string& name, uint32_t& index) = 0;
    virtual uint32_t GetPerAdapterInfo(uint32_t index, PerAdapterInfo& info) = 0;
    // Both name the adapter by index and name; the two must belong to one adapter.
    virtual uint32_t ReleaseAddress(uint32_t index, const std::string& name) = 0;
    virtual uint32_t RenewAddress(uint32_t index, const std::string& name) = 0;
};
