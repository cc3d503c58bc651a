/*
 * Covers three kernel readers. ParseSnmpCounters turns /proc/net/snmp text, a line of names
 * followed by a line of values per group, into a map of groups from name to signed 64-bit value.
 * NeighbourTypeOf maps neighbour state bits to a type. ParseRouteNotices reads a buffer of routing
 * netlink messages into AddressChanges and updates, in place, the caller's set of known link
 * indexes. Notices builds those buffers the way the kernel lays them out.
 */
#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <vector>

#include "AddressChangeSocket.h"
#include "LinuxNeighbourTable.h"
#include "SnmpCounters.h"

namespace {

// The head of a real /proc/net/snmp, with 64-bit values where a busy machine has them.
const char kSnmp[] =
    "Ip: Forwarding DefaultTTL InReceives InHdrErrors\n"
    "Ip: 2 64 6442450944 3\n"
    "Icmp: InMsgs InErrors\n"
    "Icmp: 45 0\n"
    "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn\n"
    "Tcp: 1 200 120000 -1\n"
    "Udp: InDatagrams NoPorts\n"
    "Udp: 9223372036854775807 0\n";

}  // namespace

// Values above 32 bits, -1 and INT64_MAX must come through unchanged, so values are parsed as
// signed 64-bit.
TEST(SnmpCountersTest, GroupsByNameWith64BitAndNegativeValues) {
    const auto groups = ParseSnmpCounters(kSnmp);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups.at("Ip").at("InReceives"), 6442450944);
    EXPECT_EQ(groups.at("Ip").at("InHdrErrors"), 3);
    EXPECT_EQ(groups.at("Tcp").at("MaxConn"), -1);
    EXPECT_EQ(groups.at("Udp").at("InDatagrams"), INT64_MAX);
    EXPECT_EQ(groups.at("Icmp").size(), 2u);
}

// A good Udp group follows each broken Ip group. The broken group is dropped whole, with no
// partial map, and parsing goes on to the next group.
TEST(SnmpCountersTest, ADamagedGroupIsLeftOutWhole) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"a value missing", "Ip: Forwarding DefaultTTL\nIp: 2\n"},
        {"a value too many", "Ip: Forwarding DefaultTTL\nIp: 2 64 7\n"},
        {"a value that is no number", "Ip: Forwarding DefaultTTL\nIp: 2 6x4\n"},
        {"a value beyond 64 bits", "Ip: Forwarding DefaultTTL\nIp: 2 99999999999999999999\n"},
        {"values of another group", "Tcp: Forwarding DefaultTTL\nIp: 2 64\n"},
        {"values without names", "Ip: 2 64\n"},
        {"names without values", "Ip: Forwarding DefaultTTL\n"},
    };
    for (const auto& c : cases) {
        // Appending the same good group to every case shows that one damaged group never takes a
        // later one with it.
        const std::string text = std::string(c.text) + "Udp: InDatagrams\nUdp: 5\n";
        const auto groups = ParseSnmpCounters(text);
        // In "values of another group" the Tcp names are paired with Ip values, and neither group
        // is kept.
        EXPECT_EQ(groups.count("Ip") + groups.count("Tcp"), 0u) << c.what;
        ASSERT_EQ(groups.count("Udp"), 1u) << c.what;  // the next group stands
        EXPECT_EQ(groups.at("Udp").at("InDatagrams"), 5) << c.what;
    }
    // Empty text yields an empty map, not an error.
    EXPECT_TRUE(ParseSnmpCounters("").empty());
}

// NUD states are bit flags. The last case sets two, and NOARP decides the type even with REACHABLE
// present.
TEST(NeighbourTypeTest, EveryKernelStateHasItsType) {
    const struct {
        int state;
        uint32_t type;
    } cases[] = {
        {NUD_PERMANENT, 4},
        {NUD_NOARP, 4},
        {NUD_REACHABLE, 3},
        {NUD_STALE, 3},
        {NUD_DELAY, 3},
        {NUD_PROBE, 3},
        {NUD_INCOMPLETE, 2},
        {NUD_FAILED, 2},
        {NUD_NONE, 1},
        // NOARP entries may carry other bits; noarp wins.
        {NUD_NOARP | NUD_REACHABLE, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NeighbourTypeOf(c.state), c.type) << c.state;
    }
}

namespace {

// A buffer of routing netlink messages as the kernel sends them.
struct Notices {
    void Add(uint16_t type, int ifindex) {
        // Address messages carry an ifaddrmsg and every other type an ifinfomsg. Only the latter
        // has its index filled in.
        const size_t payload = type == RTM_NEWADDR || type == RTM_DELADDR ? sizeof(ifaddrmsg) : sizeof(ifinfomsg);
        const size_t at = bytes.size();
        // NLMSG_SPACE rounds up to netlink alignment, so the next Add starts where the parser's
        // step lands. resize zero-fills the padding.
        bytes.resize(at + NLMSG_SPACE(payload));
        nlmsghdr header{};
        header.nlmsg_len = uint32_t(NLMSG_LENGTH(payload));
        header.nlmsg_type = type;
        std::memcpy(&bytes[at], &header, sizeof header);
        if (payload == sizeof(ifinfomsg)) {
            ifinfomsg link{};
            link.ifi_index = ifindex;
            std::memcpy(&bytes[at + NLMSG_HDRLEN], &link, sizeof link);
        }
    }
    // `links` is taken by reference because ParseRouteNotices adds new link indexes to it and
    // removes deleted ones.
    AddressChanges Parse(std::set<int>& links) const { return ParseRouteNotices(bytes.data(), bytes.size(), links); }

    std::vector<uint8_t> bytes;
};

}  // namespace

TEST(RouteNoticesTest, AddressesAndCardsThatComeAndGo) {
    const struct {
        const char* what;
        std::vector<std::pair<uint16_t, int>> messages;
        bool addresses, added, removed;
    } cases[] = {
        {"an address added", {{RTM_NEWADDR, 2}}, true, false, false},
        {"an address removed", {{RTM_DELADDR, 2}}, true, false, false},
        {"a known link changed its flags", {{RTM_NEWLINK, 2}}, false, false, false},
        {"a new link", {{RTM_NEWLINK, 7}}, false, true, false},
        {"a link removed", {{RTM_DELLINK, 2}}, false, false, true},
        {"an unknown link removed", {{RTM_DELLINK, 9}}, false, false, false},
        {"a new link with its address", {{RTM_NEWLINK, 7}, {RTM_NEWADDR, 7}}, true, true, false},
        {"a route only", {{RTM_NEWROUTE, 2}}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Notices notices;
        for (const auto& [type, ifindex] : c.messages) {
            notices.Add(type, ifindex);
        }
        // Links 1 and 2 are known, so 7 counts as new and deleting 9 reports nothing.
        std::set<int> links = {1, 2};
        const AddressChanges changes = notices.Parse(links);
        EXPECT_EQ(changes.addresses, c.addresses);
        EXPECT_EQ(changes.linkAdded, c.added);
        EXPECT_EQ(changes.linkRemoved, c.removed);
    }

    // The link set follows: a link seen once is no longer new, a removed one is gone.
    std::set<int> links = {1, 2};
    Notices added;
    added.Add(RTM_NEWLINK, 7);
    // Link 7 is new and is added to `links`. Parsing the same notice again no longer reports it,
    // and after its removal it is new once more.
    EXPECT_TRUE(added.Parse(links).linkAdded);
    EXPECT_FALSE(added.Parse(links).linkAdded);
    Notices removed;
    removed.Add(RTM_DELLINK, 7);
    EXPECT_TRUE(removed.Parse(links).linkRemoved);
    EXPECT_TRUE(added.Parse(links).linkAdded);

    // A message cut short is not read past the buffer.
    Notices cut;
    cut.Add(RTM_NEWLINK, 8);
    // The header claims a full ifinfomsg, but only 2 of its bytes are passed. The message must be
    // skipped rather than read, so no change is reported.
    EXPECT_FALSE(ParseRouteNotices(cut.bytes.data(), NLMSG_HDRLEN + 2, links).Any());
}
