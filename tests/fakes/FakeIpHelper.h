#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "IpHelper.h"

// Address notices that a test sends with Notify, from any thread.
class FakeAddressChangeNotice : public AddressChangeNotice {
  public:
    FakeAddressChangeNotice() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~FakeAddressChangeNotice() override { close(fd_); }
    int Fd() const override { return fd_; }
    AddressChanges Read() override {
        uint64_t count;
        (void)!read(fd_, &count, sizeof count);
        std::lock_guard lock(mutex_);
        return std::exchange(waiting_, AddressChanges());
    }
    void Notify(AddressChanges changes) {
        {
            std::lock_guard lock(mutex_);
            waiting_.addresses |= changes.addresses;
            waiting_.linkAdded |= changes.linkAdded;
            waiting_.linkRemoved |= changes.linkRemoved;
        }
        const uint64_t one = 1;
        (void)!write(fd_, &one, sizeof one);
    }

  private:
    const int fd_;
    std::mutex mutex_;
    AddressChanges waiting_;
};

// Scripted adapters, per-adapter DNS and route gateways; records every release, renew
// and route question. An error set here makes the matching calls fail with it.
class FakeIpHelper : public IpHelper {
  public:
    struct Call {
        bool renew;
        uint32_t index;
        std::string name;
    };

    Error GetAdapters(std::vector<AdapterInfo>& out) override {
        ++adapterReads;
        out.clear();
        if (adaptersError) {
            return adaptersError;
        }
        out = adapters;
        return {};
    }
    Error GetAdapterIndex(const std::string& name, uint32_t& index) override {
        for (const AdapterInfo& a : adapters) {
            if (a.name == name) {
                index = a.index;
                return {};
            }
        }
        return Error::Documented(kErrorInvalidParameter);
    }
    Error GetPerAdapterInfo(uint32_t index, PerAdapterInfo& info) override {
        auto it = perAdapter.find(index);
        if (it == perAdapter.end()) {
            return Error::Documented(kErrorInvalidParameter);
        }
        info = it->second;
        return {};
    }
    Error ReleaseAddress(uint32_t index, const std::string& name) override {
        if (onDhcp) {
            onDhcp();
        }
        calls.push_back({false, index, name});
        return dhcpError;
    }
    Error RenewAddress(uint32_t index, const std::string& name) override {
        if (onDhcp) {
            onDhcp();
        }
        calls.push_back({true, index, name});
        return dhcpError;
    }

    Error GetRouteGateway(uint32_t destination, uint32_t& gateway) override {
        routeQuestions.push_back(destination);
        auto it = gateways.find(destination);
        gateway = it != gateways.end() ? it->second : 0;
        return it == gateways.end() ? routeError : Error();
    }

    Error GetRouteTable(std::vector<RouteRow>& out) override {
        ++routeTableReads;
        out = routeError ? std::vector<RouteRow>() : routes;
        return routeError;
    }
    Error GetAddressTable(std::vector<AddressRow>& out) override {
        ++addressTableReads;
        out = addressTable;
        return {};
    }
    Error GetNeighbourTable(std::vector<NeighbourRow>& out) override {
        out = neighbours;
        return {};
    }
    Error CreateRoute(const RouteRow& route) override {
        BeforeRouteChange();
        if (!routeChangeError) {
            routes.push_back(route);
        }
        return routeChangeError;
    }
    Error SetRoute(const RouteRow& old, const RouteRow& route) override {
        BeforeRouteChange();
        for (RouteRow& r : routes) {
            if (!routeChangeError && SameRoute(r, old)) {
                r = route;
            }
        }
        return routeChangeError;
    }
    Error DeleteRoute(const RouteRow& route) override {
        BeforeRouteChange();
        if (!routeChangeError) {
            std::erase_if(routes, [&](const RouteRow& r) { return SameRoute(r, route); });
        }
        return routeChangeError;
    }
    Error GetStatistics(Statistics& out) override {
        out = statistics;
        return statisticsError;
    }
    // Hands out `notice` (shared with the test, which keeps sending through it).
    Error NotifyAddressChange(std::unique_ptr<AddressChangeNotice>& out) override {
        if (noticeError) {
            return noticeError;
        }
        struct Shared : AddressChangeNotice {
            std::shared_ptr<FakeAddressChangeNotice> notice;
            int Fd() const override { return notice->Fd(); }
            AddressChanges Read() override { return notice->Read(); }
        };
        auto shared = std::make_unique<Shared>();
        shared->notice = notice;
        out = std::move(shared);
        return {};
    }
    void BeforeRouteChange() {
        if (onRouteChange) {
            onRouteChange();
        }
    }
    static bool SameRoute(const RouteRow& a, const RouteRow& b) {
        return a.destination == b.destination && a.mask == b.mask && a.gateway == b.gateway &&
               a.interfaceIndex == b.interfaceIndex && a.metric[0] == b.metric[0];
    }

    std::vector<AdapterInfo> adapters;
    std::map<uint32_t, PerAdapterInfo> perAdapter;  // by adapter index
    Error adaptersError;
    Error dhcpError;
    std::vector<Call> calls;
    // The route to every destination not listed has no gateway, or fails with routeError.
    std::map<uint32_t, uint32_t> gateways;
    Error routeError;
    std::vector<uint32_t> routeQuestions;
    // The tables; routeError also fails GetRouteTable, routeChangeError every change.
    std::vector<RouteRow> routes;
    std::vector<AddressRow> addressTable;
    std::vector<NeighbourRow> neighbours;
    Error routeChangeError;
    // Called at the start of every route change, on the caller's thread: a test blocks
    // here to hold a change as a password prompt would.
    std::function<void()> onRouteChange;
    // Called at the start of every release and renew, on the caller's thread: a test
    // blocks here as a DHCP client waits for its server.
    std::function<void()> onDhcp;
    // How often each table was read.
    int adapterReads = 0;
    int routeTableReads = 0;
    int addressTableReads = 0;
    Statistics statistics;
    Error statisticsError;
    std::shared_ptr<FakeAddressChangeNotice> notice = std::make_shared<FakeAddressChangeNotice>();
    Error noticeError;
};
