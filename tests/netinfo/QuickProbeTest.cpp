#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "FakeIcmpEcho.h"
#include "NameCache.h"
#include "QuickProbe.h"
#include "ScopedPlatform.h"

namespace {

struct QuickProbeTest : ::testing::Test {
    QuickProbeTest() {
        Platform::Current().icmp = &icmp;
        NameCache::Shared().Clear();
    }
    ~QuickProbeTest() override { NameCache::Shared().Clear(); }

    static IcmpEcho::Reply Answer(uint32_t ms) {
        IcmpEcho::Reply r;
        r.status = IcmpEcho::kSuccess;
        r.roundTripMs = ms;
        return r;
    }

    ScopedPlatform platform;
    FakeIcmpEcho icmp;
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
    EXPECT_EQ(QuickProbe("labhost", 100, true), 3);  // names are not case-sensitive
    ASSERT_EQ(icmp.requests.size(), 1u);
    EXPECT_EQ(icmp.requests[0].destination, inet_addr("198.51.100.20"));
    EXPECT_FALSE(NameCache::Shared().Find("otherhost").has_value());
}
