#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One name of a node status answer (RFC 1002, 4.2.18).
struct NbtNodeStatus {
    static constexpr uint8_t kGroupFlag = 0x80;  // in the first flags byte

    std::string name;  // 15 bytes without trailing spaces
    uint8_t suffix = 0;
    uint8_t flags = 0;  // the first of the two flags bytes

    // The names in a node status record's data: a count, then 18 bytes a name; names
    // that the data does not hold in full are left out.
    static std::vector<NbtNodeStatus> Parse(const std::vector<uint8_t>& data);
};

// The 50-byte node status request for the name "*" that the program sends to UDP port 137.
std::vector<uint8_t> BuildNodeStatusRequest(uint16_t transactionId);

// The computer name (the first unique name with suffix 0) and the group name (the first
// group name with suffix 0) of a node status answer, each at most 64 characters. False,
// and both empty, unless the datagram decodes as a response with `transactionId`.
bool ParseNodeStatusAnswer(const uint8_t* datagram, size_t size, uint16_t transactionId, QString& computerName,
                           QString& groupName);
