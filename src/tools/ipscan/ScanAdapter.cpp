#include "ScanAdapter.h"

#include <arpa/inet.h>

#include "AdapterFields.h"
#include "AddressText.h"

const AdapterInfo* ScanAdapter::Default(const AdapterList& adapters) {
    // An adapter without an address would give the range 0.0.0.1 to 0.0.0.255.
    const AdapterInfo* firstWithAddress = nullptr;
    for (const AdapterInfo& a : adapters.Adapters()) {
        if (Of(a).own == 0) {
            continue;
        }
        if (!QString::fromStdString(a.name).startsWith("ppp")) {
            return &a;
        }
        if (firstWithAddress == nullptr) {
            firstWithAddress = &a;
        }
    }
    if (firstWithAddress != nullptr) {
        return firstWithAddress;
    }
    return adapters.IsEmpty() ? nullptr : &adapters.Adapters().front();
}

ScanAdapter ScanAdapter::Of(const AdapterInfo& adapter) {
    ScanAdapter s;
    QString address;
    CurrentAddress(&adapter, address, s.maskText);
    const std::optional<uint32_t> own = IpRange::ParseText(address);
    s.own = own ? htonl(*own) : 0;
    s.range = IpRange::FromAdapter(own.value_or(0), IpRange::ParseText(s.maskText));
    return s;
}
