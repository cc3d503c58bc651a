#pragma once

#include "IntSetting.h"
#include "StringSetting.h"

// The Trace Route page's settings in "Options" and its address history, which it shares
// with Ping (PingSettings::kHistorySection).
struct TraceRouteSettings {
    static inline const IntSetting TRHostName{"Options", "TRHostName", 1};
    static inline const IntSetting TRLocation{"Options", "TRLocation", 0};
    static inline const IntSetting TRWhois{"Options", "TRWhois", 0};
    static inline const IntSetting TRTimeout{"Options", "TRTimeout", 4};
    static inline const IntSetting TRHopes{"Options", "TRHopes", 30};
    // The public servers of the look-ups and the two hosts offered while the history is
    // empty; settings, so that tests and isolated networks point them elsewhere.
    static inline const StringSetting TRWhoisServer{"Options", "TRWhoisServer", "whois.internic.net"};
    static inline const StringSetting TRLocationServer{"Options", "TRLocationServer", "api.hostip.info"};
    static inline const StringSetting TRDefaultHost1{"Options", "TRDefaultHost1", "www.debian.org"};
    static inline const StringSetting TRDefaultHost2{"Options", "TRDefaultHost2", "www.kernel.org"};

    static inline const char kHistorySelection[] = "TRSelect";
    static constexpr int kMinTimeout = 1, kMaxTimeout = 30;
    static constexpr int kMinHop = 0, kMaxHop = 100;
};
