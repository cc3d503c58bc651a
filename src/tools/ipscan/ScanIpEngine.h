#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "ScanFinding.h"
#include "ScanHost.h"

// The hosts of one scan, one per IPv4 address, in the order they were found: the
// probes' findings merged into them. Names are never replaced once real; a host known
// only by its MAC shows "?" (and its vendor) until a name comes.
class ScanIpEngine {
  public:
    // Merges a finding; the index of its host, or nothing when the finding holds neither
    // a name nor a MAC (and no host was made).
    std::optional<int> Merge(const ScanFinding& finding);
    // Adds an open port to the host of `address` (network byte order), made when the
    // address has none yet; the host's index.
    int AddOpenPort(uint32_t address, uint16_t port);

    void Clear();
    void ClearPorts(int index) { hosts_[size_t(index)].ports.clear(); }

    const std::vector<ScanHost>& Hosts() const { return hosts_; }
    const ScanHost& Host(int index) const { return hosts_[size_t(index)]; }
    int Count() const { return int(hosts_.size()); }
    // The index of the host with that dotted text, or -1.
    int Find(const QString& ip) const { return index_.value(ip, -1); }

  private:
    int Add(ScanHost host);

    std::vector<ScanHost> hosts_;
    QHash<QString, int> index_;
};
