#pragma once

#include <cstdint>
#include <string>

// A NetBIOS name as the name-service packets carry it (first-level encoding, RFC 1001).
struct NbtName {
    std::string name;    // up to 15 bytes, upper case when built for sending; 16 for a raw name
    std::string scope;   // labels joined by "."; empty in all packets the program sends
    uint8_t suffix = 0;  // the 16th byte of the name
};
