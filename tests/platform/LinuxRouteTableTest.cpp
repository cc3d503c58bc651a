#include <gtest/gtest.h>
#include <linux/rtnetlink.h>

#include "LinuxRouteTable.h"

namespace {

// Who installed a Linux route, as the "Protocol generated route" the tools show.
TEST(LinuxRouteTable, ProtocolsMapOntoTheirNearestShownEntry) {
    const struct {
        int linuxProtocol;
        uint32_t shown;
    } cases[] = {
        {RTPROT_UNSPEC, 1},      // other
        {RTPROT_REDIRECT, 4},    // ICMP redirect
        {RTPROT_KERNEL, 2},      // local
        {RTPROT_BOOT, 3},        // static route
        {RTPROT_STATIC, 3},      // static route
        {RTPROT_DHCP, 3},        // static route
        {RTPROT_RA, 10},         // ISO 9542
        {RTPROT_ZEBRA, 1},       // other: zebra speaks for several protocols
        {RTPROT_BIRD, 1},        // other: so does BIRD
        {RTPROT_GATED, 1},       // other
        {RTPROT_XORP, 1},        // other
        {RTPROT_KEEPALIVED, 1},  // other
        {RTPROT_BABEL, 8},       // Berkeley RIP or RIP-II
        {RTPROT_RIP, 8},         // Berkeley RIP or RIP-II
        {RTPROT_ISIS, 9},        // Dual IS-IS
        {197, 9},                // Dual IS-IS (OpenFabric)
        {RTPROT_OSPF, 13},       // Open Shortest Path First
        {RTPROT_BGP, 14},        // Border Gateway Protocol
        {RTPROT_EIGRP, 11},      // Cisco IGRP
        {196, 3},                // static route (FRR's staticd)
        {255, 1},                // other
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownRouteProtocol(uint8_t(c.linuxProtocol)), c.shown) << c.linuxProtocol;
    }
}

TEST(LinuxRouteTable, TypesAreRemoteThroughAGatewayLocalOntoTheLinkElseOther) {
    const struct {
        int linuxType;
        bool hasGateway;
        uint32_t shown;
    } cases[] = {
        {RTN_UNICAST, true, 4},       // Remote
        {RTN_UNICAST, false, 3},      // local
        {RTN_BLACKHOLE, false, 1},    // other
        {RTN_UNREACHABLE, false, 1},  // other
        {RTN_PROHIBIT, false, 1},     // other
        {RTN_THROW, false, 1},        // other
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownRouteType(uint8_t(c.linuxType), c.hasGateway), c.shown) << c.linuxType << " " << c.hasGateway;
    }
}

}  // namespace
