#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// One host of the IP Scan list: what the probes found about one IPv4 address.
struct ScanHost {
    QString name;          // empty until a probe supplies one
    uint32_t address = 0;  // network byte order
    QString ip;            // dotted text: the key of the row
    QString mac;           // "%02X-%02X-%02X-%02X-%02X-%02X", empty when none
    QString vendor;
    QString group;
    std::vector<uint16_t> ports;  // open TCP ports in the order found
    bool portsFound = false;      // a TCP probe reported a port of this host
};
