#pragma once

#include <QString>
#include <cstdint>

// What a trace learns about one hop. Each field has one writer (the trace worker the
// address, times and statuses; the host-name, whois and location workers their text),
// which completes it before it lets the others see the hop.
struct TraceHop {
    static constexpr int kProbes = 3;

    uint32_t address = 0;  // the router or host that answered, network byte order; 0: none
    uint32_t rtt[kProbes] = {};
    uint32_t status[kProbes] = {};  // IcmpEcho status codes
    QString hostName;
    QString whois;
    QString location;
};
