#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NbtName.h"
#include "NbtResource.h"

// One NetBIOS name-service packet (RFC 1002) in decoded form.
struct NbtPacket {
    uint16_t transactionId = 0;
    bool response = false;
    uint8_t opcode = 0;  // 4 bits
    bool authoritative = false;
    bool truncated = false;
    bool recursionDesired = false;
    bool recursionAvailable = false;
    bool broadcast = false;
    uint8_t resultCode = 0;  // 4 bits

    // The question is written and read only when questionCount is not 0 (only one
    // question is ever read); the record counts are the sizes of the three lists.
    uint16_t questionCount = 0;
    NbtName question;
    uint16_t questionType = 0;
    uint16_t questionClass = 0;
    std::vector<NbtResource> answers;
    std::vector<NbtResource> authority;
    std::vector<NbtResource> additional;

    // The wire form. False (and nothing written) when a field does not fit its format:
    // a name over 16 bytes, a scope over 64 characters, over 10 labels or with an empty
    // or over-long label, record data over NbtResource::kMaxData bytes, more than 65535 records.
    bool Encode(std::vector<uint8_t>& bytes) const;

    // Reads a packet received from the network. Fails, and leaves `packet` unspecified,
    // on anything that does not follow the format: too short, names that break the
    // encoding rules or point outside the packet or in a loop (at most 10 pointers),
    // record data over NbtResource::kMaxData bytes, fields past the end.
    static bool Decode(const uint8_t* bytes, size_t size, NbtPacket& packet);
};
