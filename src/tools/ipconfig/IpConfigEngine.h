#pragma once

#include <QString>
#include <vector>

#include "AdapterInfo.h"
#include "Error.h"
#include "IpHelper.h"

// What the IP report shows besides the adapters: each table read once, with the error
// that kept it from being read.
struct IpReportData {
    QString hostName;
    std::vector<AdapterInfo> adapters;
    IpHelper::Statistics statistics;
    Error statisticsError;
    std::vector<IpHelper::RouteRow> routes;
    Error routesError;
    std::vector<IpHelper::AddressRow> addresses;
    Error addressesError;
    std::vector<IpHelper::NeighbourRow> neighbours;
    Error neighboursError;
};

// The adapters of the IP Config tool and its DHCP steps, read and done through the
// platform's IP helper. Keeps the adapters as the system reports them; IpConfigText
// turns them into what the page and the command show.
class IpConfigEngine {
  public:
    // The settings section of the address history that Ping and Trace Route offer.
    static inline const char kHistorySection[] = "HostNameIPList";
    // The renew wait: ticks of one second counted while the adapter has no address.
    static constexpr int kRenewWaitTicks = 21;

    // Reads the adapters again. No error, or the one that kept them from being read (the
    // adapters are emptied then).
    Error Refresh();
    const std::vector<AdapterInfo>& Adapters() const { return adapters_; }
    // The adapter named `name` (its system name), or nullptr.
    const AdapterInfo* Find(const QString& name) const;

    // Gives the adapter's DHCP lease back. Never more than the lease: where only a
    // disconnect of the adapter would reach it, nothing is done and the error is
    // IpHelper::kErrorWholeAdapter.
    static Error Release(const AdapterInfo& adapter);
    // Asks the adapter's DHCP server for a lease (the same holds).
    static Error RenewLease(const AdapterInfo& adapter);
    // As the page does it: a renew starts from a released lease, whether that release
    // worked or not. The renew's error.
    static Error Renew(const AdapterInfo& adapter);
    // The wider step once the user agreed to it: disconnects the adapter and, with
    // `renew`, connects it again.
    static Error Disconnect(const AdapterInfo& adapter, bool renew);

    // Adds the adapter's DNS servers, gateways and DHCP server to the address history,
    // each at the first free key unless the history holds it already; tells the pages
    // that show the history when at least one was added. True then.
    static bool SeedHistory(const AdapterInfo& adapter);

    // The report's tables and counters, read now, with the adapters as last read.
    IpReportData ReportData() const;

  private:
    std::vector<AdapterInfo> adapters_;
};
