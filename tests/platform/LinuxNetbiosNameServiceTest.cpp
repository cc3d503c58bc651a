#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "LinuxNetbiosNameService.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A UDP socket bound to `address`:137 on loopback; -1 when this process may not bind
// the port (no root) or something else holds it.
int NameServiceSocket(const char* address) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(137);
    at.sin_addr.s_addr = inet_addr(address);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Another host's name service answering first must not decide the answer: only the
// asked host's datagram counts, and the request reaches it byte for byte.
TEST(LinuxNetbiosNameService, TakesTheAnswerOnlyFromTheAskedHost) {
    const int asked = NameServiceSocket("127.0.0.2");
    const int other = NameServiceSocket("127.0.0.3");
    if (asked < 0 || other < 0) {
        close(asked);
        close(other);
        GTEST_SKIP() << "binding UDP port 137 on loopback needs root and a free port";
    }
    // Should no request come, the peers give up instead of holding the test.
    const timeval wait{5, 0};
    setsockopt(asked, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const Bytes request = {0x12, 0x34, 0x00, 0x10, 0x00, 0x01};
    const Bytes forged = {0x12, 0x34, 0x84, 'x'};
    const Bytes real = {0x12, 0x34, 0x84, 'o', 'k'};
    Bytes received(64);
    std::thread peers([&] {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(asked, received.data(), received.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        received.resize(size_t(std::max<ssize_t>(n, 0)));
        sendto(other, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        sendto(asked, real.data(), real.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    });
    const auto answer = LinuxNetbiosNameService().NodeStatus(inet_addr("127.0.0.2"), request, 2000);
    peers.join();
    close(asked);
    close(other);
    EXPECT_EQ(received, request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, real);
}

// A closed port answers with an ICMP error, which ends the wait at once with nothing.
TEST(LinuxNetbiosNameService, ClosedPortEndsTheWaitWithNoAnswer) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LinuxNetbiosNameService().NodeStatus(inet_addr("127.0.0.4"), Bytes(50, 0), 2000).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

// Nothing answers from an address that drops the request: the wait is kept, not more.
TEST(LinuxNetbiosNameService, SilenceLastsTheWait) {
    const int silent = NameServiceSocket("127.0.0.5");
    if (silent < 0) {
        GTEST_SKIP() << "binding UDP port 137 on loopback needs root and a free port";
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LinuxNetbiosNameService().NodeStatus(inet_addr("127.0.0.5"), Bytes(50, 0), 200).has_value());
    const auto took = std::chrono::steady_clock::now() - start;
    close(silent);
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::milliseconds(1000));
}
