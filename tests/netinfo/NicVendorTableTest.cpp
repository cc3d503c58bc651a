#include <gtest/gtest.h>

#include <cstring>

#include "NicVendorTable.h"

namespace {

const char* Vendor(uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t mac[6] = {a, b, c, 0x12, 0x34, 0x56};
    return NicVendorTable().Lookup(mac);
}

uint32_t Key(const NicVendorTable::Entry& e) {
    return uint32_t(e.oui[0]) << 16 | uint32_t(e.oui[1]) << 8 | e.oui[2];
}

}  // namespace

TEST(NicVendorTable, KnownVendors) {
    struct Case {
        uint8_t oui[3];
        const char* name;
    } cases[] = {
        {{0x00, 0x00, 0x01}, "Xerox"},     {{0x00, 0x00, 0x0C}, "Cisco"},           {{0x00, 0x0C, 0x29}, "Vmware"},
        {{0x00, 0x50, 0xF2}, "Microsoft"}, {{0x08, 0x00, 0x09}, "Hewlett Packard"}, {{0xAC, 0xDE, 0x48}, "Private"},
    };
    for (const Case& c : cases) {
        const char* name = Vendor(c.oui[0], c.oui[1], c.oui[2]);
        ASSERT_NE(name, nullptr) << c.name;
        EXPECT_STREQ(name, c.name);
    }
}

TEST(NicVendorTable, FirstAndLastRowsAndOutsideTheTable) {
    auto entries = NicVendorTable::Entries();
    EXPECT_STREQ(entries.front().name, "Xerox");
    EXPECT_EQ(Key(entries.front()), 0x000001u);
    EXPECT_STREQ(Vendor(entries.back().oui[0], entries.back().oui[1], entries.back().oui[2]), entries.back().name);
    EXPECT_EQ(Vendor(0x00, 0x00, 0x00), nullptr);  // below the first row
    EXPECT_EQ(Vendor(0xFF, 0xFF, 0xFF), nullptr);  // above the last row
}

TEST(NicVendorTable, EveryRowIsFoundAndOnlyRowsAre) {
    auto entries = NicVendorTable::Entries();
    size_t gaps = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const NicVendorTable::Entry& e = entries[i];
        ASSERT_LE(strlen(e.name), 60u) << e.name;
        ASSERT_EQ(e.pad, 0);
        for (const char* p = e.name; *p; ++p) {
            ASSERT_TRUE(*p >= 0x20 && *p < 0x7F) << e.name;
        }
        if (i > 0) {
            ASSERT_LE(Key(entries[i - 1]), Key(e)) << "not sorted at row " << i;
        }
        const char* found = NicVendorTable().Lookup(e.oui);
        ASSERT_NE(found, nullptr) << i;
        // An OUI that lies between two rows has no vendor.
        if (i > 0 && Key(e) - Key(entries[i - 1]) > 1) {
            const uint32_t between = Key(entries[i - 1]) + 1;
            const uint8_t oui[3] = {uint8_t(between >> 16), uint8_t(between >> 8), uint8_t(between)};
            ASSERT_EQ(NicVendorTable().Lookup(oui), nullptr) << std::hex << between;
            ++gaps;
        }
    }
    EXPECT_GT(gaps, 0u);
}

TEST(NicVendorTable, SearchOnSmallTables) {
    const NicVendorTable::Entry table[] = {
        {"A", {0, 0, 2}, 0}, {"B1", {0, 0, 5}, 0}, {"B2", {0, 0, 5}, 0}, {"C", {0, 0, 9}, 0}, {"D", {0, 1, 0}, 0},
    };
    struct Case {
        uint8_t key;
        const char* name;
    } cases[] = {{2, "A"}, {9, "C"}, {1, nullptr}, {3, nullptr}, {6, nullptr}, {10, nullptr}};
    for (const Case& c : cases) {
        const uint8_t oui[3] = {0, 0, c.key};
        const char* found = NicVendorTable::Lookup(table, oui);
        if (c.name == nullptr) {
            EXPECT_EQ(found, nullptr) << int(c.key);
        } else {
            EXPECT_STREQ(found, c.name) << int(c.key);
        }
    }
    const uint8_t five[3] = {0, 0, 5};
    const char* dup = NicVendorTable::Lookup(table, five);
    ASSERT_NE(dup, nullptr);
    EXPECT_TRUE(strcmp(dup, "B1") == 0 || strcmp(dup, "B2") == 0);
    const uint8_t last[3] = {0, 1, 0};
    EXPECT_STREQ(NicVendorTable::Lookup(table, last), "D");

    const NicVendorTable::Entry one[] = {{"Only", {1, 2, 3}, 0}};
    const uint8_t hit[3] = {1, 2, 3}, miss[3] = {1, 2, 4};
    EXPECT_STREQ(NicVendorTable::Lookup(one, hit), "Only");
    EXPECT_EQ(NicVendorTable::Lookup(one, miss), nullptr);
    EXPECT_EQ(NicVendorTable::Lookup({}, hit), nullptr);
}
