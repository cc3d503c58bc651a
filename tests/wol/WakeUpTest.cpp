/*
 * Tests WakeUp and WolSender by sending real UDP datagrams to a UdpListener on loopback.
 * ScopedPlatform records side effects: played sounds land in shell.sounds, and name lookups land
 * in resolver.addressQuestions. The fixture declares platform_ before listener_, so the platform
 * is constructed first. Each test builds entries aimed at the listener's port and then compares
 * what arrived.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ReferencePacket.h"
#include "RegistryValues.h"
#include "ScopedPlatform.h"
#include "UdpListener.h"
#include "WakeUp.h"
#include "WolSender.h"

namespace {

// Every packet goes to a listener on loopback.
class WakeUpTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(listener_.IsOpen()); }

    // Every entry has the same MAC and the listener's port, so cases differ only in host, mask and
    // send option.
    WolEntry Entry(const QString& host, const QString& mask = QString(), uint16_t option = WolEntry::kInternet) const {
        WolEntry e;
        e.name = "PC1";
        e.mac = "00-1b-21-3a-4c-5d";
        e.host = host;
        e.mask = mask;
        e.port = listener_.Port();
        e.option = option;
        return e;
    }

    ScopedPlatform platform_;
    UdpListener listener_;
};

TEST_F(WakeUpTest, SendsRetryPacketsThenPlaysTheSound) {
    SetWolSoundFile("/sounds/woken.oga");
    std::vector<int> each;
    // With two entries, 3 retries and no delay, the result is the total sent (3 + 3 = 6). `each`
    // gets the per-entry counts in entry order. "localhost" reaches the same loopback listener.
    EXPECT_EQ(WakeUp({Entry("127.0.0.1"), Entry("localhost")}, 3, 0, true, &each), 6);
    EXPECT_EQ(each, std::vector<int>({3, 3}));
    // Collect returns once 200 ms pass with nothing arriving.
    const auto got = listener_.Collect(200);
    ASSERT_EQ(got.size(), 6u);
    for (const auto& d : got) {
        EXPECT_EQ(d.bytes, ReferencePacket({0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D}));
    }
    // The sound plays once per WakeUp call, not once per packet.
    EXPECT_EQ(platform_.shell.sounds, QStringList({"/sounds/woken.oga"}));
}

TEST_F(WakeUpTest, NoPacketNoSound) {
    struct Case {
        const char* what;
        std::vector<WolEntry> entries;
        int retry;
    } cases[] = {
        {"retry 0", {Entry("127.0.0.1")}, 0},
        {"no entries", {}, 3},
        {"a broadcast that is no address", {Entry("300.0.0.1", "255.0.0.0", WolEntry::kLocalNetwork)}, 3},
        {"an empty host", {Entry("")}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WakeUp(c.entries, c.retry, 0, true), 0) << c.what;
        EXPECT_TRUE(listener_.Collect(50).empty()) << c.what;
        EXPECT_TRUE(platform_.shell.sounds.isEmpty()) << c.what;
    }
}

TEST_F(WakeUpTest, ASendTheSystemRefusesCountsAsFailed) {
    WolEntry refused = Entry("127.0.0.1");
    refused.port = 0;  // the kernel sends nothing to port 0
    // Nothing sent means no sound either, so the sound depends on at least one packet going out.
    EXPECT_EQ(WakeUp({refused}, 2, 0, true), 0);
    EXPECT_TRUE(platform_.shell.sounds.isEmpty());
}

TEST_F(WakeUpTest, SoundOffOrNoSoundFilePlaysNothing) {
    EXPECT_EQ(WakeUp({Entry("127.0.0.1")}, 1, 0, false), 1);
    SetWolSoundFile("");
    EXPECT_EQ(WakeUp({Entry("127.0.0.1")}, 1, 0, true), 1);
    EXPECT_TRUE(platform_.shell.sounds.isEmpty());
    // Without the value, its default is played and written back.
    platform_.registry.values.clear();
    EXPECT_EQ(WakeUp({Entry("127.0.0.1")}, 1, 0, true), 1);
    EXPECT_EQ(platform_.shell.sounds, QStringList({kDefaultWolSoundFile}));
}

TEST(WolSender, SendsToBroadcastAddressesAndWaitsAfterEveryPacket) {
    ScopedPlatform platform;
    WolSender sender;
    ASSERT_TRUE(sender.IsOpen());
    // Send does not look at the packet's contents, so any 102 bytes will do.
    const QByteArray packet(102, 'x');
    // Loopback's broadcast address: refused without broadcast permission.
    EXPECT_EQ(sender.Send("127.255.255.255", false, 9, packet, 2, 0), 2);
    // A broadcast text is never looked up as a name.
    EXPECT_EQ(sender.Send("localhost", false, 9, packet, 1, 0), 0);
    EXPECT_TRUE(platform.resolver.addressQuestions.empty());
    const auto start = std::chrono::steady_clock::now();
    // Three packets with a 40 ms delay and a wait after each one, the last included, take at least
    // 3 × 40 = 120 ms.
    EXPECT_EQ(sender.Send("127.0.0.1", true, 9, packet, 3, 40), 3);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
    // A name is looked up once for all its packets.
    EXPECT_EQ(sender.Send("localhost", true, 9, packet, 2, 0), 2);
    // Each destination is asked for once, the literal address too, however many packets follow.
    EXPECT_EQ(platform.resolver.addressQuestions, std::vector<QString>({"127.0.0.1", "localhost"}));
}

}  // namespace
