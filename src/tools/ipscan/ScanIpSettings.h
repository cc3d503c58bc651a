#pragma once

#include "IntSetting.h"

// The IP Scan page's settings in "Options" and its three history lists.
struct ScanIpSettings {
    static inline const IntSetting ScanNetbios{"Options", "ScanNetbios", 1};
    static inline const IntSetting ScanArp{"Options", "ScanARP", 1};
    static inline const IntSetting ScanDns{"Options", "ScanDNS", 1};
    static inline const IntSetting ScanPort{"Options", "ScanPort", 0};
    static inline const IntSetting ScanTimeout{"Options", "ScanTimeout", 10};

    static constexpr int kMinTimeout = 1;
    static constexpr int kMaxTimeout = 300;

    static inline const char kFirstSection[] = "SubnetIPList1";
    static inline const char kFirstSelection[] = "ScanIPSel1";
    static inline const char kLastSection[] = "SubnetIPList2";
    static inline const char kLastSelection[] = "ScanIPSel2";
    static inline const char kPortSection[] = "ScanPortRange";
    static inline const char kPortSelection[] = "Select";
    static inline const char kDefaultPortRange[] = "1-80, 81, 82-1024";
    static constexpr int kHistorySize = 100;
};
