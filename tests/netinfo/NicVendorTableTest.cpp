#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "NicVendorTable.h"

namespace {

const char* Vendor(uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t mac[6] = {a, b, c, 0x12, 0x34, 0x56};
    return NicVendorTable().Lookup(mac);
}

// The six bytes of a MAC written as one number, 0x0050C27D5123 for 00-50-C2-7D-51-23.
std::array<uint8_t, 6> Mac(uint64_t value) {
    std::array<uint8_t, 6> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = uint8_t(value >> (8 * (bytes.size() - 1 - i)));
    }
    return bytes;
}

const char* Vendor(uint64_t mac) {
    return NicVendorTable().Lookup(Mac(mac).data());
}

uint32_t Key(const NicVendorTable::Entry& e) {
    return uint32_t(e.oui[0]) << 16 | uint32_t(e.oui[1]) << 8 | e.oui[2];
}

// The names of a small table, one after the other as the table keeps them.
struct Names {
    std::string text;

    uint32_t operator()(const char* name) {
        const auto offset = uint32_t(text.size());
        text.append(name).push_back('\0');
        return offset;
    }
};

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
    EXPECT_STREQ(NicVendorTable::Name(entries.front().name), "Xerox");
    EXPECT_EQ(Key(entries.front()), 0x000001u);
    EXPECT_STREQ(Vendor(entries.back().oui[0], entries.back().oui[1], entries.back().oui[2]),
                 NicVendorTable::Name(entries.back().name));
    EXPECT_EQ(Vendor(0x00, 0x00, 0x00), nullptr);  // below the first row
    EXPECT_EQ(Vendor(0xFF, 0xFF, 0xFF), nullptr);  // above the last row
}

TEST(NicVendorTable, EveryRowIsFoundAndOnlyRowsAre) {
    auto entries = NicVendorTable::Entries();
    size_t gaps = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const NicVendorTable::Entry& e = entries[i];
        const char* name = NicVendorTable::Name(e.name);
        ASSERT_LE(strlen(name), 60u) << name;
        ASSERT_EQ(e.pad, 0);
        for (const char* p = name; *p; ++p) {
            ASSERT_TRUE(*p >= 0x20 && *p < 0x7F) << name;
        }
        if (i > 0) {
            ASSERT_LE(Key(entries[i - 1]), Key(e)) << "not sorted at row " << i;
        }
        const char* found = Vendor(e.oui[0], e.oui[1], e.oui[2]);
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
    Names name;
    const NicVendorTable::Entry rows[] = {
        {name("A"), {0, 0, 2}, 0}, {name("B1"), {0, 0, 5}, 0}, {name("B2"), {0, 0, 5}, 0},
        {name("C"), {0, 0, 9}, 0}, {name("D"), {0, 1, 0}, 0},
    };
    const NicVendorTable::Table table{rows, {}, name.text.c_str()};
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

    Names onlyName;
    const NicVendorTable::Entry onlyRow[] = {{onlyName("Only"), {1, 2, 3}, 0}};
    const NicVendorTable::Table one{onlyRow, {}, onlyName.text.c_str()};
    const uint8_t hit[3] = {1, 2, 3}, miss[3] = {1, 2, 4};
    EXPECT_STREQ(NicVendorTable::Lookup(one, hit), "Only");
    EXPECT_EQ(NicVendorTable::Lookup(one, miss), nullptr);
    EXPECT_EQ(NicVendorTable::Lookup(NicVendorTable::Table{}, hit), nullptr);
}

// Prefixes that the registry splits into smaller blocks: a MAC inside a block gets the
// block's owner, one outside every block the owner of the whole OUI. The cases sit on
// the edges of blocks, where an off-by-one in a range shows.
TEST(NicVendorTable, SmallerBlocksOwnTheirMacs) {
    const char* const authority = "Ieee Registration Authority";
    struct Case {
        uint64_t mac;
        const char* name;
    } cases[] = {
        // 28-bit blocks (MA-M); 20-85-93-Fx is not assigned.
        {0x208593000000, "Hemina"},
        {0x2085930FFFFF, "Hemina"},
        {0x208593100000, "Networking Services"},
        {0x208593EFFFFF, "Dynaudio"},
        {0x208593F00000, authority},
        {0x208593FFFFFF, authority},
        // 36-bit blocks (MA-S), with holes at 70-B3-D5-00-0 and 70-B3-D5-1E-C.
        {0x70B3D5000FFF, authority},
        {0x70B3D5001000, "Soredi Touch"},
        {0x70B3D5001FFF, "Soredi Touch"},
        {0x70B3D5002000, "Gogo Ba"},
        {0x70B3D51EC123, authority},
        {0x70B3D5FFFFFF, "Private"},
        // 36-bit blocks of the older IAB registry.
        {0x0050C2000000, "T L S"},
        {0x0050C204D000, authority},
        {0x0050C2FFFFFF, "Msr-solutions"},
        // An OUI with MA-S blocks only at its start.
        {0x001BC50C9FFF, "Uab Kitron"},
        {0x001BC50CA000, authority},
        // An OUI split into blocks that the MA-L registry does not list itself.
        {0x1C8774100000, "Sigfox"},
        {0x1C8774F00000, authority},
    };
    for (const Case& c : cases) {
        const char* name = Vendor(c.mac);
        ASSERT_NE(name, nullptr) << std::hex << c.mac;
        EXPECT_STREQ(name, c.name) << std::hex << c.mac;
    }
}

TEST(NicVendorTable, EveryBlockIsFoundAtItsEdges) {
    auto entries = NicVendorTable::Entries();
    auto blocks = NicVendorTable::Blocks();
    size_t owned = 0;
    for (const NicVendorTable::Entry& e : entries) {
        if (e.blockCount == 0) {
            continue;
        }
        ASSERT_LE(size_t(e.firstBlock) + e.blockCount, blocks.size()) << NicVendorTable::Name(e.name);
        owned += e.blockCount;
        const uint64_t oui = uint64_t(Key(e)) << 24;
        uint32_t next = 0;  // the first MAC (last three bytes) after the previous block
        for (const NicVendorTable::Block& b : blocks.subspan(e.firstBlock, e.blockCount)) {
            const char* name = NicVendorTable::Name(b.name);
            ASSERT_LE(strlen(name), 60u) << name;
            // Each block is a 28- or 36-bit prefix of the OUI, in order, none overlapping.
            const uint32_t size = b.last - b.first + 1;
            ASSERT_TRUE(b.first <= b.last && (size == 1u << 20 || size == 1u << 12)) << std::hex << oui + b.first;
            ASSERT_EQ(b.first % size, 0u) << std::hex << oui + b.first;
            ASSERT_LE(b.last, 0xFFFFFFu);
            ASSERT_GE(b.first, next) << "overlap at " << std::hex << oui + b.first;
            EXPECT_EQ(Vendor(oui + b.first), name) << std::hex << oui + b.first;
            EXPECT_EQ(Vendor(oui + b.last), name) << std::hex << oui + b.last;
            if (b.first > next) {
                EXPECT_EQ(Vendor(oui + b.first - 1), NicVendorTable::Name(e.name)) << std::hex << oui + b.first - 1;
            }
            next = b.last + 1;
        }
    }
    EXPECT_EQ(owned, blocks.size());  // every block belongs to exactly one row
}

TEST(NicVendorTable, BlocksOnSmallTables) {
    // Blocks on the first, a middle and the last row, so every way the search ends
    // looks into them.
    Names name;
    const NicVendorTable::Block blocks[] = {
        {name("First28"), 0x000000, 0x0FFFFF}, {name("First36"), 0x5AB000, 0x5ABFFF},  // of 00-00-02
        {name("Mid36a"), 0x123000, 0x123FFF},  {name("Mid36b"), 0x124000, 0x124FFF},   // of 00-00-05
        {name("Last28"), 0xF00000, 0xFFFFFF},                                          // of 00-01-00
    };
    const NicVendorTable::Entry rows[] = {
        {name("A"), {0, 0, 2}, 0, 0, 2}, {name("B"), {0, 0, 5}, 0, 2, 2}, {name("C"), {0, 0, 9}, 0},
        {name("D"), {0, 0, 12}, 0},      {name("E"), {0, 1, 0}, 0, 4, 1},
    };
    const NicVendorTable::Table table{rows, blocks, name.text.c_str()};
    struct Case {
        uint64_t mac;
        const char* name;
    } cases[] = {
        {0x000002000000, "First28"}, {0x0000020FFFFF, "First28"}, {0x000002100000, "A"},
        {0x0000025AAFFF, "A"},       {0x0000025AB000, "First36"}, {0x0000025ABFFF, "First36"},
        {0x0000025AC000, "A"},       {0x000002FFFFFF, "A"},       {0x000005122FFF, "B"},
        {0x000005123000, "Mid36a"},  {0x000005124000, "Mid36b"},  {0x000005124FFF, "Mid36b"},
        {0x000005125000, "B"},       {0x000009123456, "C"},       {0x000100EFFFFF, "E"},
        {0x000100F00000, "Last28"},  {0x000100FFFFFF, "Last28"},  {0x000006123000, nullptr},
    };
    for (const Case& c : cases) {
        const char* found = NicVendorTable::Lookup(table, Mac(c.mac).data());
        if (c.name == nullptr) {
            EXPECT_EQ(found, nullptr) << std::hex << c.mac;
        } else {
            EXPECT_STREQ(found, c.name) << std::hex << c.mac;
        }
    }
}
