#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "PingCommand.h"
#include "ScopedPlatform.h"

namespace {

struct PingCommandTest : ::testing::Test {
    int Command(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        const int status = RunPingCommand(args, o, e);
        o.flush();
        e.flush();
        return status;
    }

    static IcmpEcho::Reply Echo(uint32_t ms) {
        IcmpEcho::Reply r;
        r.source = inet_addr("198.51.100.20");
        r.status = IcmpEcho::kSuccess;
        r.roundTripMs = ms;
        r.ttl = 64;
        r.dataSize = 128;
        return r;
    }

    ScopedPlatform platform;
    QString out, err;
};

}  // namespace

TEST_F(PingCommandTest, PrintsThePageLinesAndTheCounters) {
    platform.icmp.replies = {Echo(4), IcmpEcho::Reply{}, Echo(2)};
    EXPECT_EQ(Command({"198.51.100.20", "-n", "3", "-l", "128", "-w", "2", "--no-resolve"}), 0);
    EXPECT_EQ(out,
              "Reply from 198.51.100.20: bytes=128 time=4ms TTL=64\n"
              "Request timed out.\n"
              "Reply from 198.51.100.20: bytes=128 time=2ms TTL=64\n"
              "Tx: 3 Rx: 2 Lost: 1 Min: 2 Max: 4 Avg: 3\n");
    ASSERT_EQ(platform.icmp.requests.size(), 3u);
    EXPECT_EQ(platform.icmp.requests[0].payload.size(), 128u);
    EXPECT_EQ(platform.icmp.requests[0].timeoutMs, 2000u);
}

TEST_F(PingCommandTest, ResolutionShowsTheThreeBoxesAndNoReplyExitsOne) {
    // The probe gets no answer, so the boxes stay empty and nothing else is asked.
    EXPECT_EQ(Command({"198.51.100.20", "-n", "1"}), 1);
    EXPECT_EQ(out, "Name: \nMAC: \nVendor: \nRequest timed out.\nTx: 1 Rx: 0 Lost: 1 Min: 0 Max: 0 Avg: 0\n");
    EXPECT_EQ(platform.icmp.requests.size(), 2u);  // the probe and one echo
    EXPECT_TRUE(platform.arp.calls.empty());
}

TEST_F(PingCommandTest, UsageErrors) {
    const QStringList bad[] = {{},
                               {"198.51.100.20", "-n"},
                               {"198.51.100.20", "-n", "0"},
                               {"198.51.100.20", "-n", "x"},
                               {"198.51.100.20", "-l", "100"},
                               {"198.51.100.20", "-w", "-1"},
                               {"198.51.100.20", "-n", "2", "-t"},
                               {"198.51.100.20", "198.51.100.21"},
                               {"198.51.100.20", "--bogus"}};
    for (const QStringList& args : bad) {
        EXPECT_EQ(Command(args), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(err.contains("usage: corvinet ping")) << args.join(' ').toStdString();
        EXPECT_TRUE(err.startsWith("corvinet ping: ")) << args.join(' ').toStdString();
    }
    EXPECT_TRUE(platform.icmp.requests.empty());
    EXPECT_EQ(Command({"--help"}), 0);
    EXPECT_TRUE(out.contains("-t"));
    EXPECT_EQ(Command({"10.20.30.", "--no-resolve"}), 1);
    EXPECT_EQ(err, "corvinet ping: Can not resolve the name to IP Address.\n");
}

// Ctrl-C during the wait for an answer ends the run at once with its statistics, however
// long the time-out; the cut-short echo is not counted.
TEST_F(PingCommandTest, CtrlCEndsTheWaitForAnAnswer) {
    // Until the command installs its own handler, a SIGINT must not end the test.
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = [](int) {};
    sigaction(SIGINT, &ignore, &saved);
    platform.icmp.Silent(true);
    auto status = std::async(std::launch::async, [&] {
        return Command({"198.51.100.20", "-t", "-w", "3600", "--no-resolve"});
    });
    for (int i = 0; i < 1000 && platform.icmp.Requests().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(platform.icmp.Requests().size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    kill(getpid(), SIGINT);
    // Far below the hour of the time-out, with room for a slow run.
    ASSERT_EQ(status.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(status.get(), 1);
    EXPECT_EQ(out, "Tx: 0 Rx: 0 Lost: 0 Min: 0 Max: 0 Avg: 0\n");
    EXPECT_EQ(platform.icmp.Ended(), 1);
    sigaction(SIGINT, &saved, nullptr);
}
