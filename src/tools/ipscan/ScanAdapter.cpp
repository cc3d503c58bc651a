#include "ScanAdapter.h"

#include <arpa/inet.h>

#include "AdapterFields.h"
#include "AddressText.h"

const AdapterInfo* ScanAdapter::Default(const AdapterList& adapters) {
    for (const AdapterInfo& a : adapters.Adapters()) {
        if (!QString::fromStdString(a.name).startsWith("ppp")) {
            return &a;
        }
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
