#include "ScanIpEngine.h"

#include "AddressText.h"
#include "NicVendorTable.h"

std::optional<int> ScanIpEngine::Merge(const ScanFinding& finding) {
    const bool hasMac = finding.HasMac();
    if (finding.name.isEmpty() && !hasMac) {
        return std::nullopt;
    }
    QString ip;
    FormatAddress(finding.address, ip);
    QString mac;
    QString vendor;
    if (hasMac) {
        mac = MacToText(finding.mac.data());
        if (const char* name = NicVendorTable().Lookup(finding.mac.data())) {
            vendor = QString::fromLatin1(name);
        }
    }
    const int index = Find(ip);
    if (index < 0) {
        return Add(ScanHost{finding.name, finding.address, ip, mac, vendor, finding.group, {}, false});
    }
    ScanHost& host = hosts_[size_t(index)];
    if (!mac.isEmpty()) {
        host.mac = mac;
    }
    if (!vendor.isEmpty()) {
        host.vendor = vendor;
    }
    if (!finding.group.isEmpty()) {
        host.group = finding.group;
    }
    if (host.name.isEmpty() || host.name.startsWith('?')) {
        host.name = finding.name;
    }
    return index;
}

int ScanIpEngine::AddOpenPort(uint32_t address, uint16_t port) {
    QString ip;
    FormatAddress(address, ip);
    int index = Find(ip);
    if (index < 0) {
        index = Add(ScanHost{{}, address, ip, {}, {}, {}, {}, false});
    }
    ScanHost& host = hosts_[size_t(index)];
    host.ports.push_back(port);
    host.portsFound = true;
    return index;
}

void ScanIpEngine::Clear() {
    hosts_.clear();
    index_.clear();
}

int ScanIpEngine::Add(ScanHost host) {
    const int index = int(hosts_.size());
    index_.insert(host.ip, index);
    hosts_.push_back(std::move(host));
    return index;
}
