#include <gtest/gtest.h>

#include "MagicPacket.h"
#include "ReferencePacket.h"
#include "WolDestination.h"
#include "WolEntry.h"

namespace {

TEST(MagicPacket, MacTextsAndTheBytesTheyGive) {
    struct Case {
        const char* text;
        std::array<uint8_t, 6> bytes;
    } cases[] = {
        {"00-11-22-33-44-55", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"00:11:22:33:44:55", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"aa bb.Cc_dD-eE+Ff", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        // Twelve digits without separators are the six bytes they spell.
        {"001122334455", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"a1B2c3D4e5F6", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}},
        // Anything else is read by position; a pair that is no hex number is skipped.
        {"00-11-zz-33-44-55-66", {0x00, 0x11, 0x33, 0x44, 0x55, 0x66}},
        {"00-11-22", {0x00, 0x11, 0x22, 0, 0, 0}},
        {"00-11-22-3", {0x00, 0x11, 0x22, 0, 0, 0}},
        {"0011223344556", {0x00, 0x12, 0x33, 0x45, 0, 0}},
        {"00112233445", {0x00, 0x12, 0x33, 0x45, 0, 0}},
        {"00-11-22-33-44-55-66-77", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"", {0, 0, 0, 0, 0, 0}},
        {"zz", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 6> mac;
        WolMacBytes(c.text, mac.data());
        EXPECT_EQ(mac, c.bytes) << c.text;
        EXPECT_EQ(MagicPacket(c.text), ReferencePacket(c.bytes)) << c.text;
    }
    EXPECT_EQ(MagicPacket("00-11-22-33-44-55").size(), kMagicPacketSize);
    EXPECT_EQ(kMagicPacketSize, 102);
}

TEST(MagicPacket, OnlyTextsWhosePacketWakesTheMacTheyNameAreMacs) {
    struct Case {
        const char* text;
        bool isMac;
    } cases[] = {
        {"00-11-22-33-44-55", true},
        {"00:1a:2B:3c:4D:5e", true},
        {"aa bb.Cc_dD-eE+Ff", true},
        {"001122334455", true},
        // Read by position, each of these would wake some other card.
        {"00-11-22-33-44", false},
        {"0011.2233.4455", false},
        {"00-11-22-33-44-55 ", false},
        {" 00-11-22-33-44-55", false},
        {"00-11-22-33-44-55-66", false},
        {"00-11-zz-33-44-55-66", false},
        {"00-11-22-33-44-5z", false},
        {"00112233445", false},
        {"0011223344556", false},
        // A hex digit as separator: the digits spell 000111222333, the pairs 001122334455.
        {"00011122233344455", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWolMac(c.text), c.isMac) << c.text;
    }
}

TEST(WolDestination, DirectedBroadcastOfHostAndMask) {
    struct Case {
        const char* host;
        const char* mask;
        const char* broadcast;
    } cases[] = {
        {"192.168.1.20", "255.255.255.0", "192.168.1.255"},
        {"192.168.1.20", "255.255.0.0", "192.168.255.255"},
        {"203.0.113.10", "255.255.255.128", "203.0.113.127"},
        {"203.0.113.200", "255.255.255.128", "203.0.113.255"},
        {"10.1.2.3", "", "255.255.255.255"},
        // Numbers that cannot be read count as 0, and so do all after them.
        {"192.168.x.20", "255.255.255.0", "192.168.0.255"},
        {"192.168.1", "255.255.255.0", "192.168.1.255"},
        {" 192. 168.1.20", "255.255.255.0", "192.168.1.255"},
        // Out of range stays out of range, so nothing is sent anywhere unexpected.
        {"300.1.1.1", "255.255.255.0", "300.1.1.255"},
        {"1.1.1.1", "255.255.256.0", "1.1.-1.255"},
        {"99999999999.1.1.1", "255.255.255.0", "100000.1.1.255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectedBroadcast(c.host, c.mask), c.broadcast) << c.host << " " << c.mask;
    }
}

TEST(WolDestination, InternetSendsToTheHostAsTyped) {
    WolEntry e;
    e.host = "pc1.lab";
    e.mask = "255.255.255.0";
    e.option = WolEntry::kInternet;
    EXPECT_EQ(WolDestination(e), "pc1.lab");
    e.host = "192.168.1.20";
    EXPECT_EQ(WolDestination(e), "192.168.1.20");
    e.option = WolEntry::kLocalNetwork;
    EXPECT_EQ(WolDestination(e), "192.168.1.255");
    e.option = 7;  // any option but 0 is "Local network"
    EXPECT_EQ(WolDestination(e), "192.168.1.255");
}

}  // namespace
