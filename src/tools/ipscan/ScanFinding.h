#pragma once

#include <QString>
#include <array>
#include <cstdint>

// What one probe learnt about one address: a name (NetBIOS computer name or reverse DNS
// name), a NetBIOS group, a MAC address. Fields a probe does not learn stay empty.
struct ScanFinding {
    uint32_t address = 0;  // IPv4, network byte order
    QString name;
    QString group;
    std::array<uint8_t, 6> mac{};  // all zero: none

    bool HasMac() const { return mac != std::array<uint8_t, 6>{}; }
};
