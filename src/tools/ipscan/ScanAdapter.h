#pragma once

#include <QString>
#include <cstdint>

#include "AdapterList.h"
#include "IpRange.h"

// What IP Scan takes from an adapter: its first address and mask and the range they span.
struct ScanAdapter {
    uint32_t own = 0;  // the adapter's address, network byte order; 0 when it has none
    QString maskText;  // for "Add WOL"
    IpRange range;

    // The adapter a scan picks when the user has not chosen one: of those with an IPv4
    // address the first whose name does not begin with "ppp" (a dial-up link), else the
    // first of them; without any, the first adapter; nullptr when there is none.
    static const AdapterInfo* Default(const AdapterList& adapters);
    // The adapter's range; an adapter without a mask counts as a /24.
    static ScanAdapter Of(const AdapterInfo& adapter);
};
