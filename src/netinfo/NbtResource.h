#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NbtName.h"

// One resource record of a name-service packet.
struct NbtResource {
    static constexpr size_t kMaxData = 576;

    NbtName name;
    uint16_t type = 0;
    uint16_t recordClass = 0;
    uint32_t ttl = 0;
    std::vector<uint8_t> data;  // at most kMaxData bytes; its size is the record's data length
};
