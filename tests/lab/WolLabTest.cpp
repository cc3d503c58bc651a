#include <gtest/gtest.h>

#include <QTextStream>
#include <chrono>

#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "ReferencePacket.h"
#include "UdpListener.h"
#include "WakeUp.h"
#include "WolCommand.h"

namespace {

// host1 (198.51.100.20/25 on the lab's switch) listens; the device wakes it from its
// DHCP adapter in 198.51.100.0/25.
class WolLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab_, why)) {
            GTEST_SKIP() << why.toStdString();
        }
    }

    QString Host1() const { return "/run/netns/" + lab_.name + "-host1"; }

    static WolEntry Entry(const QString& host, const QString& mask, uint16_t option, uint16_t port) {
        WolEntry e;
        e.name = "host1";
        e.mac = "00-00-0C-4C-41-20";
        e.host = host;
        e.mask = mask;
        e.port = port;
        e.option = option;
        return e;
    }

    // Exactly `count` magic packets for host1's MAC, `delayMs` apart.
    static void ExpectWakeUps(const std::vector<UdpListener::Datagram>& got, size_t count, int delayMs) {
        ASSERT_EQ(got.size(), count);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, ReferencePacket({0x00, 0x00, 0x0C, 0x4C, 0x41, 0x20})) << i;
            if (i > 0) {
                const double gap = got[i].atMs - got[i - 1].atMs;
                EXPECT_GE(gap, delayMs * 0.9) << i;
                EXPECT_LT(gap, delayMs + 150.0) << i;
            }
        }
    }

    LabEnvironment lab_;
    LabPlatform platform_;
};

TEST_F(WolLab, PacketsReachTheHostDirectlyRetryTimesDelayApart) {
    UdpListener listener("198.51.100.20", 0, Host1());
    ASSERT_TRUE(listener.IsOpen());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WakeUp({Entry("198.51.100.20", "", WolEntry::kInternet, listener.Port())}, 3, 100, true), 3);
    // The delay follows the last packet too.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    ExpectWakeUps(listener.Collect(500), 3, 100);
    EXPECT_EQ(platform_.shell.sounds.size(), 1);

    // By name, through the lab's hosts file, from the command line.
    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_EQ(RunWolCommand({"--mac", "00:00:0c:4c:41:20", "--host", "host1", "--port",
                             QString::number(listener.Port()), "--retry", "2", "--delay", "50"},
                            o, e),
              0);
    ExpectWakeUps(listener.Collect(500), 2, 50);
}

TEST_F(WolLab, PacketsReachTheHostThroughTheSubnetsBroadcast) {
    // Bound to the broadcast address, the listener sees only what was sent there.
    UdpListener listener("198.51.100.127", 0, Host1());
    ASSERT_TRUE(listener.IsOpen());
    EXPECT_EQ(
        WakeUp({Entry("198.51.100.20", "255.255.255.128", WolEntry::kLocalNetwork, listener.Port())}, 4, 100, false),
        4);
    ExpectWakeUps(listener.Collect(500), 4, 100);
    EXPECT_TRUE(platform_.shell.sounds.isEmpty());

    // Retry Times 0 sends nothing.
    EXPECT_EQ(
        WakeUp({Entry("198.51.100.20", "255.255.255.128", WolEntry::kLocalNetwork, listener.Port())}, 0, 100, true), 0);
    EXPECT_TRUE(listener.Collect(300).empty());
    EXPECT_TRUE(platform_.shell.sounds.isEmpty());
}

}  // namespace
