/*
 * Checks the text helpers for IPv4 and MAC addresses: recognising and parsing dotted quads,
 * formatting values back to text, resolving names through the fake resolver that ScopedPlatform
 * installs, parsing MAC text in several layouts, and the hex digit and hex string helpers. Parsed
 * addresses are compared with inet_addr results, so every value is in network byte order.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "AddressText.h"
#include "ScopedPlatform.h"

TEST(AddressText, IsDottedQuad) {
    struct Case {
        const char* text;
        bool dotted;
    } cases[] = {
        {"1.2.3.4", true},       {"198.51.100.255", true},    {"255.255.255.255", true},
        {"1.2.3", false},  // too short
        {"256.1.1.1", false},    {"1.2.3.256", false},        {"1.2.3.4444", false},
        {"1111.2.3.4", false},   {"1234567890123456", false},  // too long
        {"10.20.30.", true},                                   // a missing number counts as 0
        {"10.20.30", true},                                    // the fourth number counts as 0
        {"host.example", false},                               // a name is never an address
        {"fileserver1", false},  {"1.2.3.4x", false},         {"-1.2.3.4", false},
        {" 1.2.3.4", false},     {"99999999999.1", false},    {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDottedQuad(c.text), c.dotted) << c.text;
    }
}

TEST(AddressText, ParseAddressAndFormatAddressRoundTrip) {
    EXPECT_EQ(ParseAddress("198.51.100.7"), inet_addr("198.51.100.7"));
    EXPECT_EQ(ParseAddress("203.0.113.1"), htonl(0xCB007101));
    EXPECT_EQ(ParseAddress("not an address"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseAddress("198.51.100.300"), 0xFFFFFFFFu);
    // A NUL inside the QString does not end the text early: the junk after it still makes the
    // parse fail.
    EXPECT_EQ(ParseAddress(QString("198.51.100.7") + QChar(0) + "junk"), 0xFFFFFFFFu);

    // One, two and three digits in every place.
    for (const char* dotted : {"203.0.113.45", "0.0.0.0", "255.255.255.255", "1.22.100.9", "99.100.10.250"}) {
        QString text;
        // FormatAddress must write each value back exactly, with no leading zeros or padding.
        ASSERT_TRUE(FormatAddress(ParseAddress(dotted), text));
        EXPECT_EQ(text, dotted);
    }
}

// Names come from the platform's resolver only, and a look-up that finds nothing never
// leaves an earlier answer behind.
TEST(AddressText, NamesAndAddressesThroughTheResolver) {
    ScopedPlatform platform;
    platform.resolver.addresses["pc1.lab"] = inet_addr("198.51.100.21");
    platform.resolver.addresses["testhost"] = inet_addr("203.0.113.10");
    platform.resolver.names[inet_addr("198.51.100.21")] = "pc1.lab";

    struct Reverse {
        const char* address;
        const char* name;
    } reverse[] = {
        {"198.51.100.21", "pc1.lab"}, {"198.51.100.22", ""},  // no name: the name box stays empty
    };
    for (const Reverse& r : reverse) {
        QString text, name = "old";
        // The optional third argument receives the reverse-resolved name; when the resolver has
        // none, it is overwritten with an empty string rather than keeping "old".
        ASSERT_TRUE(FormatAddress(inet_addr(r.address), text, &name)) << r.address;
        EXPECT_EQ(text, r.address);
        EXPECT_EQ(name, r.name) << r.address;
    }

    struct Forward {
        const char* host;
        bool found;
        uint32_t address;  // also the one left in place when nothing is found
    } forward[] = {
        {"pc1.lab", true, inet_addr("198.51.100.21")},
        {"PC2.lab", false, 12345},
        {"203.0.113.9", true, inet_addr("203.0.113.9")},
        {"", false, 12345},
    };
    for (const Forward& f : forward) {
        uint32_t address = 12345;
        // Dotted text resolves without any resolver entry, while an unknown name and empty text
        // fail; on failure the address passed in must keep its value 12345.
        EXPECT_EQ(ResolveHostName(f.host, address), f.found) << f.host;
        EXPECT_EQ(address, f.address) << f.host;
    }

    // LocalAddress resolves the resolver's host name; an unknown name or an empty one gives 0.
    EXPECT_EQ(LocalAddress(), inet_addr("203.0.113.10"));
    platform.resolver.hostName = "unknown";
    EXPECT_EQ(LocalAddress(), 0u);
    platform.resolver.hostName.clear();
    EXPECT_EQ(LocalAddress(), 0u);
}

TEST(AddressText, ParseMac) {
    const uint8_t expected[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    for (const char* text :
         {"00:1A:2b:3C:4d:5E", "001A2B3C4D5E", "00-1a-2b-3c-4d-5e", "001a.2b3c.4d5e", "00 1A 2B 3C 4D 5E ff"}) {
        uint8_t bytes[6] = {};
        ASSERT_TRUE(ParseMac(text, bytes)) << text;
        EXPECT_EQ(0, memcmp(bytes, expected, 6)) << text;
    }
    // Fewer than twelve hex digits, or any non-hex character, makes ParseMac fail.
    for (const char* text : {"", "001A2B3C4D5", "00:1A:2B:3C:4D", "zz:zz:zz:zz:zz:zz", "00:1A:2B:3C:4D:5G"}) {
        uint8_t bytes[6] = {};
        EXPECT_FALSE(ParseMac(text, bytes)) << text;
    }
    // MacToText writes upper case with dashes, whatever layout the bytes were parsed from.
    EXPECT_EQ(MacToText(expected), "00-1A-2B-3C-4D-5E");
}

TEST(AddressText, HexHelpers) {
    EXPECT_EQ(HexValue('0'), 0);
    EXPECT_EQ(HexValue('9'), 9);
    EXPECT_EQ(HexValue('a'), 10);
    EXPECT_EQ(HexValue('F'), 15);
    EXPECT_EQ(HexValue('g'), -1);
    // Only ASCII hex digits count, so a character that Unicode treats as a digit in another script
    // is refused.
    EXPECT_EQ(HexValue(QChar(0x0660)), -1);  // an Arabic-Indic zero is no hex digit
    for (int v = 0; v < 16; ++v) {
        // HexDigit yields lower case, and HexValue of its result gives back each value from 0 to
        // 15.
        EXPECT_EQ(HexValue(QChar(HexDigit(v))), v);
    }
    EXPECT_EQ(HexDigit(10), 'a');
    EXPECT_EQ(HexDigit(16), -1);
    EXPECT_EQ(HexDigit(-1), -1);

    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"0", 0},     {"ff", 255}, {"FFFFFFFF", 0xFFFFFFFFLL}, {"7fffffff", 0x7FFFFFFF}, {"123456789", -2},
        {"12x4", -1}, {"", 0},
    };
    // ParseHex gives -1 for a non-hex character, -2 for nine digits, which exceed 32 bits, and 0
    // for empty text; eight F digits still fit because the result is int64_t.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
    }
}
