/*
 * Holds the adapter list read from the platform's IP helper and runs the DHCP, disconnect and
 * history steps on single adapters. Refresh fills the list, Adapters and Find read it, and
 * ReportData copies it beside tables read at call time. Release, RenewLease, Renew, Disconnect and
 * SeedHistory are static and work only from the adapter they are given, so any thread can call
 * them. Each step returns an Error whose truth value means failure.
 */
#include "IpConfigEngine.h"

#include "AdapterFields.h"
#include "AppendUnique.h"
#include "HistoryChanged.h"
#include "Platform.h"
#include "Resolver.h"
#include "SettingsStore.h"

// Clearing first means the list holds only what this read fills in, never adapters left from an
// earlier read.
Error IpConfigEngine::Refresh() {
    adapters_.clear();
    return Platform::Ip().GetAdapters(adapters_);
}

// This is a linear search on the system name, not the display name. With duplicate names the first
// in system order wins.
const AdapterInfo* IpConfigEngine::Find(const QString& name) const {
    for (const AdapterInfo& a : adapters_) {
        if (QString::fromStdString(a.name) == name) {
            return &a;
        }
    }
    return nullptr;
}

Error IpConfigEngine::Release(const AdapterInfo& adapter) {
    Error error;
    // Success gives a default-constructed Error, which means no error. Otherwise the caller gets
    // whatever ReleaseAddress left in `error`.
    return ReleaseAddress(&adapter, &error) ? Error() : error;
}

Error IpConfigEngine::RenewLease(const AdapterInfo& adapter) {
    Error error;
    return RenewAddress(&adapter, &error) ? Error() : error;
}

Error IpConfigEngine::Renew(const AdapterInfo& adapter) {
    // The release's result is dropped, so the renew is tried even after a failed release.
    Release(adapter);
    return RenewLease(adapter);
}

Error IpConfigEngine::Disconnect(const AdapterInfo& adapter, bool renew) {
    IpHelper& helper = Platform::Ip();
    uint32_t index = 0;
    // The helper disconnects by index, so the name is turned into one first. A failed lookup
    // returns at once and leaves the adapter untouched.
    if (Error e = helper.GetAdapterIndex(adapter.name, index)) {
        return e;
    }
    return helper.DisconnectAdapter(index, adapter.name, renew);
}

bool IpConfigEngine::SeedHistory(const AdapterInfo& adapter) {
    // As the boxes list them, but "0.0.0.0" included: the history takes what it is given.
    QStringList addresses;
    bool autoconfigEnabled = false, autoconfigActive = false;
    DnsServers(&adapter, addresses, autoconfigEnabled, autoconfigActive);
    QStringList gateways;
    GatewayList(&adapter, gateways);
    addresses += gateways;
    QString dhcp;
    if (DhcpServer(&adapter, dhcp)) {
        addresses.append(dhcp);
    }
    SettingsSection& history = SettingsStore::Instance().Section(kHistorySection);
    bool added = false;
    // Addresses go in the order DNS servers, gateways, then DHCP server, so new history keys
    // follow that order.
    for (const QString& address : addresses) {
        if (address.contains(':')) {
            continue;  // an IPv6 DNS server: the tools that read the history speak IPv4
        }
        // AppendUnique is called before `|| added`, so every address is tried. Written the other
        // way round, the first success would short-circuit the rest.
        added = AppendUnique(history, address) || added;
    }
    if (added) {
        HistoryChanged(kHistorySection);
    }
    return added;
}

IpReportData IpConfigEngine::ReportData() const {
    IpReportData data;
    IpHelper& ip = Platform::Ip();
    data.hostName = Platform::Names().LocalHostName();
    data.adapters = adapters_;
    // Each table is read independently: a failure is stored beside its table and the later reads
    // still run.
    data.statisticsError = ip.GetStatistics(data.statistics);
    data.routesError = ip.GetRouteTable(data.routes);
    data.addressesError = ip.GetAddressTable(data.addresses);
    data.neighboursError = ip.GetNeighbourTable(data.neighbours);
    return data;
}
