#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "NodeStatusAnswer.h"
#include "PingTarget.h"
#include "ScopedPlatform.h"

namespace {

using Mac = std::array<uint8_t, 6>;

const uint32_t kPc1 = inet_addr("198.51.100.21");      // reverse name, Cisco card
const uint32_t kNbHost = inet_addr("198.51.100.22");   // only a NetBIOS name, card of no known maker
const uint32_t kBare = inet_addr("198.51.100.23");     // no name at all, no ARP answer
const uint32_t kThisHost = inet_addr("203.0.113.10");  // the ARP requests' source

// What the fakes know about the lab: names both ways, NetBIOS names, MACs; every host
// answers the probe echo unless a case says otherwise.
void FillLab(ScopedPlatform& platform) {
    platform.resolver.hostName = "thishost.lab";
    platform.resolver.addresses["thishost.lab"] = kThisHost;
    platform.resolver.addresses["pc1.lab"] = kPc1;
    platform.resolver.names[kPc1] = "pc1.lab";
    platform.netbios.answers[kNbHost] = NodeStatusAnswer(0, "\2" + Entry("NBHOST", 0, 0) + Entry("WORKGROUP", 0, 0x80));
    platform.netbios.answers[kPc1] = NodeStatusAnswer(0, "\1" + Entry("NOT-ASKED", 0, 0));
    platform.arp.macs[kPc1] = Mac{0x00, 0x00, 0x0C, 0x4C, 0x41, 0x21};
    platform.arp.macs[kNbHost] = Mac{0x02, 0x00, 0x00, 0x4C, 0x41, 0x22};
}

IcmpEcho::Reply Echo(bool answered) {
    IcmpEcho::Reply r;
    r.status = answered ? IcmpEcho::kSuccess : IcmpEcho::kRequestTimedOut;
    return r;
}

}  // namespace

// The name, MAC and vendor boxes from the resolver, the NetBIOS name service and ARP;
// what a host does not tell leaves its box empty, and only a host that answers the probe
// is asked at all.
TEST(PingTarget, NameMacAndVendorFromTheServices) {
    struct Case {
        const char* host;
        bool answers;  // the probe echo
        PingTarget::Outcome outcome;
        uint32_t address;
        const char* name;
        const char* mac;
        const char* vendor;
        std::optional<uint32_t> netbiosAsked;  // the one node status request, if any
        size_t arpRequests;                    // to `address`, from this host
    } cases[] = {
        {"pc1.lab", true, PingTarget::Outcome::Resolved, kPc1, "198.51.100.21", "00-00-0C-4C-41-21", "Cisco",
         std::nullopt, 1},
        {"nowhere.lab", true, PingTarget::Outcome::CannotResolve, 0, "", "", "", std::nullopt, 0},
        {"198.51.100.21", true, PingTarget::Outcome::Resolved, kPc1, "pc1.lab", "00-00-0C-4C-41-21", "Cisco",
         std::nullopt, 1},
        {"198.51.100.22", true, PingTarget::Outcome::Resolved, kNbHost, "NBHOST", "02-00-00-4C-41-22", "", kNbHost, 1},
        // No ARP answer: asked once more after a pause.
        {"198.51.100.23", true, PingTarget::Outcome::Resolved, kBare, "", "", "", kBare, 2},
        // Silent to the probe: nothing more is asked.
        {"198.51.100.21", false, PingTarget::Outcome::Resolved, kPc1, "", "", "", std::nullopt, 0},
        {"pc1.lab", false, PingTarget::Outcome::Resolved, kPc1, "198.51.100.21", "", "", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        ScopedPlatform platform;
        FillLab(platform);
        platform.icmp.Script({Echo(c.answers)});
        const PingTarget t = PingTarget::Resolve(c.host, true);
        const std::string what = std::string(c.host) + (c.answers ? "" : " (silent)");
        EXPECT_EQ(t.outcome, c.outcome) << what;
        if (c.outcome == PingTarget::Outcome::Resolved) {
            EXPECT_EQ(t.address, c.address) << what;
        }
        EXPECT_EQ(t.nameText, c.name) << what;
        EXPECT_EQ(t.macText, c.mac) << what;
        EXPECT_EQ(t.vendorText, c.vendor) << what;

        ASSERT_EQ(platform.netbios.calls.size(), c.netbiosAsked ? 1u : 0u) << what;
        if (c.netbiosAsked) {
            EXPECT_EQ(platform.netbios.calls[0].address, *c.netbiosAsked) << what;
        }
        ASSERT_EQ(platform.arp.calls.size(), c.arpRequests) << what;
        for (const FakeArpResolver::Call& call : platform.arp.calls) {
            EXPECT_EQ(call.destination, c.address) << what;
            EXPECT_EQ(call.source, kThisHost) << what;
        }
    }
}

// ARP is asked only for a host that the route reaches without a gateway: behind a
// router no ARP answer can come, and waiting for it held every run back by seconds.
TEST(PingTarget, NoArpForAHostBehindARouterOrWithoutARoute) {
    const uint32_t router = inet_addr("203.0.113.1");
    struct Case {
        const char* what;
        uint32_t gateway;  // 0: on our link
        Error routeError;
        size_t arpRequests;
        const char* mac;
    } cases[] = {
        {"on our link", 0, {}, 1, "00-00-0C-4C-41-21"},
        {"behind a router", router, {}, 0, ""},
        {"no route", 0, Error::System(ENETUNREACH), 0, ""},
    };
    for (const Case& c : cases) {
        ScopedPlatform platform;
        FillLab(platform);
        platform.icmp.Script({Echo(true)});
        if (c.gateway != 0) {
            platform.ipHelper.gateways[kPc1] = c.gateway;
        }
        platform.ipHelper.routeError = c.routeError;
        const PingTarget t = PingTarget::Resolve("198.51.100.21", true);
        EXPECT_EQ(t.outcome, PingTarget::Outcome::Resolved) << c.what;
        EXPECT_EQ(t.nameText, "pc1.lab") << c.what;  // the other look-ups still run
        EXPECT_EQ(t.macText, c.mac) << c.what;
        EXPECT_EQ(platform.arp.calls.size(), c.arpRequests) << c.what;
        EXPECT_EQ(platform.ipHelper.routeQuestions, std::vector<uint32_t>{kPc1}) << c.what;
    }
}
