#pragma once

#include <map>
#include <string>
#include <vector>

#include "IpHelper.h"

// Scripted adapters and per-adapter DNS; records every release and renew. A non-zero
// error makes the matching calls fail with it.
class FakeIpHelper : public IpHelper {
  public:
    struct Call {
        bool renew;
        uint32_t index;
        std::string name;
    };

    uint32_t GetAdapters(std::vector<AdapterInfo>& out) override {
        out.clear();
        if (adaptersError != 0) {
            return adaptersError;
        }
        out = adapters;
        return 0;
    }
    uint32_t GetAdapterIndex(const std::string& name, uint32_t& index) override {
        for (const AdapterInfo& a : adapters) {
            if (a.name == name) {
                index = a.index;
                return 0;
            }
        }
        return kErrorInvalidParameter;
    }
    uint32_t GetPerAdapterInfo(uint32_t index, PerAdapterInfo& info) override {
        auto it = perAdapter.find(index);
        if (it == perAdapter.end()) {
            return kErrorInvalidParameter;
        }
        info = it->second;
        return 0;
    }
    uint32_t ReleaseAddress(uint32_t index, const std::string& name) override {
        calls.push_back({false, index, name});
        return dhcpError;
    }
    uint32_t RenewAddress(uint32_t index, const std::string& name) override {
        calls.push_back({true, index, name});
        return dhcpError;
    }

    std::vector<AdapterInfo> adapters;
    std::map<uint32_t, PerAdapterInfo> perAdapter;  // by adapter index
    uint32_t adaptersError = 0;
    uint32_t dhcpError = 0;
    std::vector<Call> calls;
};
