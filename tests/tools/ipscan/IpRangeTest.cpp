#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "IpRange.h"

namespace {

uint32_t Host(const char* dotted) {
    return ntohl(inet_addr(dotted));
}

// The whole walk as a probe sees it: the start first, then Next until it ends. A cap
// catches a walk that never ends.
std::vector<uint32_t> Walk(IpRange range, size_t cap = 100000) {
    range.Reset();
    std::vector<uint32_t> out{range.Start()};
    range.SkipStart();
    while (out.size() <= cap) {
        const std::optional<uint32_t> next = range.Next();
        if (!next) {
            break;
        }
        out.push_back(*next);
    }
    return out;
}

TEST(IpRange, AdapterRangeAndFanOutWalkFromTheOwnAddress) {
    struct Case {
        const char* address;
        std::optional<uint32_t> mask;
        const char* first;
        const char* last;
        std::vector<const char*> walkHead;  // the first addresses handed out
        const char* walkTail;               // the last one
    };
    const Case cases[] = {
        // Both sides alternate until the lower one ends at .1; the upper goes on alone.
        {"198.51.100.37",
         0xFFFFFF00,
         "198.51.100.1",
         "198.51.100.255",
         {"198.51.100.37", "198.51.100.38", "198.51.100.36", "198.51.100.39", "198.51.100.35"},
         "198.51.100.255"},
        // No mask: a /24.
        {"198.51.100.37",
         std::nullopt,
         "198.51.100.1",
         "198.51.100.255",
         {"198.51.100.37", "198.51.100.38"},
         "198.51.100.255"},
        // Near the top of its subnet the upper side ends first.
        {"203.0.113.126",
         0xFFFFFF80,
         "203.0.113.1",
         "203.0.113.127",
         {"203.0.113.126", "203.0.113.127", "203.0.113.125", "203.0.113.124", "203.0.113.123"},
         "203.0.113.1"},
        // A /32 adapter has no subnet around it: its own address alone.
        {"198.51.100.7", 0xFFFFFFFF, "198.51.100.7", "198.51.100.7", {"198.51.100.7"}, "198.51.100.7"},
        // A /31 holds one address above its network address.
        {"198.51.100.6", 0xFFFFFFFE, "198.51.100.7", "198.51.100.7", {"198.51.100.7"}, "198.51.100.7"},
        // Host part 0: the walk starts at the first address instead of outside the range.
        {"198.51.100.0",
         0xFFFFFF00,
         "198.51.100.1",
         "198.51.100.255",
         {"198.51.100.1", "198.51.100.2"},
         "198.51.100.255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const IpRange range = IpRange::FromAdapter(Host(c.address), c.mask);
        EXPECT_EQ(range.First(), Host(c.first));
        EXPECT_EQ(range.Last(), Host(c.last));
        const std::vector<uint32_t> walk = Walk(range);
        ASSERT_GE(walk.size(), c.walkHead.size());
        for (size_t i = 0; i < c.walkHead.size(); ++i) {
            EXPECT_EQ(walk[i], Host(c.walkHead[i])) << "step " << i;
        }
        EXPECT_EQ(walk.back(), Host(c.walkTail));
        EXPECT_EQ(walk.size(), range.Count());
    }
}

TEST(IpRange, WalksEndAtTheEdgesOfTheAddressSpace) {
    struct Case {
        const char* first;
        const char* last;
        const char* start;
    };
    // A cursor that wrapped at 255.255.255.255 (or below 0.0.0.1) would walk on forever.
    const Case cases[] = {
        {"255.255.255.250", "255.255.255.255", "255.255.255.253"},
        {"255.255.255.250", "255.255.255.255", "255.255.255.255"},
        {"0.0.0.1", "0.0.0.6", "0.0.0.1"},
        {"0.0.0.1", "0.0.0.6", "0.0.0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.start);
        IpRange range = IpRange::FromAdapter(Host(c.start), 0xFFFFFFFF);
        ASSERT_TRUE(range.SetFromTexts(c.first, c.last));
        const std::vector<uint32_t> walk = Walk(range, 64);
        EXPECT_EQ(walk.size(), 6u);
        EXPECT_EQ(std::set<uint32_t>(walk.begin(), walk.end()).size(), 6u);
        EXPECT_EQ(walk.front(), Host(c.start));
    }
    IpRange whole;
    ASSERT_TRUE(whole.SetFromTexts("0.0.0.1", "255.255.255.255"));
    EXPECT_EQ(whole.Count(), 0xFFFFFFFFull);
}

TEST(IpRange, RangeTextsAreCheckedAndTheStartKeptInside) {
    struct Case {
        const char* first;
        const char* last;
        bool accepted;
    };
    const Case cases[] = {
        {"198.51.100.1", "198.51.100.254", true},   {"198.51.100.9", "198.51.100.9", true},  // one address
        {"0.0.0.0", "198.51.100.9", false},         {"255.255.255.255", "255.255.255.255", false},
        {"198.51.100.10", "198.51.100.9", false},   {"198.51.100", "198.51.100.9", false},
        {"198.51.100.1.", "198.51.100.9", false},   {"198.51.100.", "198.51.100.9", false},
        {"198..100.1", "198.51.100.9", false},      {"198.51.100.256", "198.51.100.9", false},
        {"198.51.100.1", "198.51.100.2555", false}, {"host1.lab.net", "198.51.100.9", false},
        {"+98.51.100.1", "198.51.100.9", false},    {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " ~ " + c.last);
        IpRange range = IpRange::FromAdapter(Host("203.0.113.5"), 0xFFFFFF80);
        EXPECT_EQ(range.SetFromTexts(c.first, c.last), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(range.First(), Host("203.0.113.1"));  // unchanged
        }
    }
    // The own address stays the start while it lies inside; outside, the first address.
    IpRange range = IpRange::FromAdapter(Host("198.51.100.37"), 0xFFFFFF00);
    ASSERT_TRUE(range.SetFromTexts("198.51.100.30", "198.51.100.40"));
    EXPECT_EQ(range.Start(), Host("198.51.100.37"));
    ASSERT_TRUE(range.SetFromTexts("198.51.100.50", "198.51.100.60"));
    EXPECT_EQ(range.Start(), Host("198.51.100.50"));
}

// Every walk over random small ranges, with starts anywhere (the edges of the address
// space included), hands out each address of [first, last] exactly once and ends.
TEST(IpRange, EveryWalkHandsOutEachAddressExactlyOnce) {
    std::mt19937 random(1234);
    for (int i = 0; i < 3000; ++i) {
        // 255.255.255.255 may end a range but never start one.
        const uint32_t span = 1 + random() % 300;
        uint32_t first;
        switch (i % 3) {
            case 0:
                first = 1 + random() % 40;  // near the bottom
                break;
            case 1:
                first = 0xFFFFFFFF - span - random() % 3;  // up to the very top
                break;
            default:
                first = 1 + random() % (0xFFFFFFFE - span);
        }
        const uint32_t last = first + span;
        const uint32_t start = i % 5 == 0 ? uint32_t(random()) : first + random() % (span + 1);
        const QString firstText = inet_ntoa(in_addr{htonl(first)});
        const QString lastText = inet_ntoa(in_addr{htonl(last)});
        IpRange range = IpRange::FromAdapter(start, 0xFFFFFFFF);
        ASSERT_TRUE(range.SetFromTexts(firstText, lastText));
        const std::vector<uint32_t> walk = Walk(range, span + 2);
        ASSERT_EQ(walk.size(), uint64_t(span) + 1) << first << " " << last << " " << start;
        const std::set<uint32_t> distinct(walk.begin(), walk.end());
        ASSERT_EQ(distinct.size(), walk.size());
        ASSERT_EQ(*distinct.begin(), first);
        ASSERT_EQ(*distinct.rbegin(), last);
    }
}

}  // namespace
