/*
 * Tests QuickProbe against a fake platform. ScopedPlatform supplies a fake ICMP echo and a fake
 * resolver, whose recorded requests and questions the tests inspect. The shared name cache is
 * cleared before and after each test, so no stored name leaks between tests. The expected results
 * are the round trip in ms for a successful echo, -1 when an echo was sent but got no successful
 * reply, and -2 when the text gives no address and nothing is sent.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "FakeIcmpEcho.h"
#include "NameCache.h"
#include "QuickProbe.h"
#include "ScopedPlatform.h"

namespace {

struct QuickProbeTest : ::testing::Test {
    QuickProbeTest() { NameCache::Shared().Clear(); }
    ~QuickProbeTest() override { NameCache::Shared().Clear(); }

    // Builds a successful echo reply with the given round trip, which QuickProbe is expected to
    // return unchanged.
    static IcmpEcho::Reply Answer(uint32_t ms) {
        IcmpEcho::Reply r;
        r.status = IcmpEcho::kSuccess;
        r.roundTripMs = ms;
        return r;
    }

    ScopedPlatform platform;
    FakeIcmpEcho& icmp = platform.icmp;
};

}  // namespace

TEST_F(QuickProbeTest, OneEchoWithoutDataToTheDottedAddress) {
    icmp.replies = {Answer(12)};
    EXPECT_EQ(QuickProbe("198.51.100.7", 750, false), 12);
    ASSERT_EQ(icmp.requests.size(), 1u);
    EXPECT_EQ(icmp.requests[0].destination, inet_addr("198.51.100.7"));
    EXPECT_EQ(icmp.requests[0].timeoutMs, 750u);
    EXPECT_TRUE(icmp.requests[0].payload.empty());
    EXPECT_EQ(icmp.requests[0].replyBufferSize, 36u);
}

TEST_F(QuickProbeTest, NoReplyAndUnusableAddresses) {
    // No replies are scripted, so the fake times out and the probe returns -1.
    EXPECT_EQ(QuickProbe("203.0.113.9", 100, false), -1);  // the fake times out
    IcmpEcho::Reply unreachable;
    unreachable.status = IcmpEcho::kDestHostUnreachable;
    icmp.replies = {unreachable};
    EXPECT_EQ(QuickProbe("203.0.113.9", 100, false), -1);
    const size_t sent = icmp.requests.size();
    // Texts starting with a digit that are no address, and the broadcast address that
    // the conversion cannot tell from an error, send nothing.
    EXPECT_EQ(QuickProbe("198.51.100.300", 100, false), -2);
    EXPECT_EQ(QuickProbe("255.255.255.255", 100, false), -2);
    EXPECT_EQ(QuickProbe("", 100, false), -2);
    EXPECT_EQ(icmp.requests.size(), sent);
}

TEST_F(QuickProbeTest, NamesComeFromTheCacheWhenAsked) {
    NameCache::Shared().Store("LabHost", inet_addr("198.51.100.20"));
    icmp.replies = {Answer(3)};
    // The name is stored as LabHost and looked up as labhost, so the cache lookup ignores case.
    EXPECT_EQ(QuickProbe("labhost", 100, true), 3);  // names are not case-sensitive
    ASSERT_EQ(icmp.requests.size(), 1u);
    EXPECT_EQ(icmp.requests[0].destination, inet_addr("198.51.100.20"));
    EXPECT_FALSE(NameCache::Shared().Find("otherhost").has_value());
}

TEST_F(QuickProbeTest, NamesGoThroughTheResolverAndTheCacheOnlyWhenAsked) {
    platform.resolver.addresses["pc1.lab"] = inet_addr("198.51.100.21");
    struct Case {
        const char* what;
        const char* host;
        bool useCache;
        int rounds;
        int expected;              // of each round
        uint32_t destination;      // of every echo sent; none for 0
        size_t resolverQuestions;  // after all rounds
        bool cached;               // the host is in the cache afterwards
    } cases[] = {
        {"without the cache every probe asks", "pc1.lab", false, 2, 5, inet_addr("198.51.100.21"), 2, false},
        {"with the cache only the first asks", "pc1.lab", true, 2, 5, inet_addr("198.51.100.21"), 1, true},
        {"a name without address sends nothing", "nowhere.lab", true, 2, -2, 0, 2, false},
        {"dotted text never asks", "198.51.100.22", true, 1, 5, inet_addr("198.51.100.22"), 0, false},
    };
    // The cache, the resolver's questions and the sent requests are reset for each case, so every
    // count belongs to that case alone.
    for (const Case& c : cases) {
        NameCache::Shared().Clear();
        platform.resolver.addressQuestions.clear();
        icmp.requests.clear();
        for (int i = 0; i < c.rounds; ++i) {
            // Each round gets its own scripted 5 ms answer.
            icmp.Script({Answer(5)});
            EXPECT_EQ(QuickProbe(c.host, 100, c.useCache), c.expected) << c.what;
        }
        // The nowhere.lab case asks the resolver in both rounds even with the cache on, so a
        // failed lookup is not cached.
        EXPECT_EQ(platform.resolver.addressQuestions.size(), c.resolverQuestions) << c.what;
        EXPECT_EQ(icmp.requests.size(), c.destination == 0 ? 0u : size_t(c.rounds)) << c.what;
        for (const IcmpEcho::Request& r : icmp.requests) {
            EXPECT_EQ(r.destination, c.destination) << c.what;
        }
        EXPECT_EQ(NameCache::Shared().Find(c.host).has_value(), c.cached) << c.what;
    }
}
