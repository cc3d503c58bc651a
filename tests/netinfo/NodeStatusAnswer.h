#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NbtPacket.h"

// Node status answers as a host's name service sends them, for the tests of their
// readers. The bytes are as the program's own encoder writes them.

// A node status entry: name padded with spaces to 15, suffix, flags.
inline std::string Entry(const std::string& name, uint8_t suffix, uint8_t flags) {
    std::string e = name;
    e.resize(15, ' ');
    e += char(suffix);
    e += char(flags);
    e += '\0';
    return e;
}

// A node status response with one answer record holding `data`.
inline std::vector<uint8_t> NodeStatusAnswer(uint16_t id, const std::string& data) {
    NbtPacket p;
    p.transactionId = id;
    p.response = true;
    p.authoritative = true;
    NbtResource r;
    r.name.name = "*";
    r.type = 0x21;
    r.recordClass = 1;
    r.data.assign(data.begin(), data.end());
    p.answers.push_back(r);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(p.Encode(bytes));
    return bytes;
}
