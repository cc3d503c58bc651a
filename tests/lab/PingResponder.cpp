// Answers ICMP echo requests in place of a lab host's kernel, after a delay, so that the
// lab has a link with a real round trip (this kernel has no netem). The caller turns the
// kernel's own answers off first (net.ipv4.icmp_echo_ignore_all=1 in that namespace).
//
//   ping_responder [--delay MS] [--jitter MS] [--from ADDRESS]
//
// Each request is answered DELAY ms after it came, give or take up to JITTER ms (evenly
// spread), from the address it was sent to, or with --from from ADDRESS instead (an answer
// that another host forged). Prints "ready" once it listens; runs until it is ended.
#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "IcmpAnswer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The answer to the echo request `packet` (IPv4 header first), as a whole IPv4 packet;
// empty when it is no echo request.
std::vector<uint8_t> AnswerTo(const uint8_t* packet, size_t size, uint32_t from) {
    const size_t ipLength = size >= 20 ? size_t(packet[0] & 0x0F) * 4 : 0;
    if (ipLength < 20 || size < ipLength + 8 || packet[ipLength] != ICMP_ECHO || packet[ipLength + 1] != 0) {
        return {};
    }
    std::vector<uint8_t> answer(20 + size - ipLength);
    ip header{};
    header.ip_v = 4;
    header.ip_hl = 5;
    header.ip_len = htons(uint16_t(answer.size()));
    header.ip_ttl = 64;
    header.ip_p = IPPROTO_ICMP;
    std::memcpy(&header.ip_src, from != 0 ? reinterpret_cast<const uint8_t*>(&from) : packet + 16, 4);
    std::memcpy(&header.ip_dst, packet + 12, 4);
    std::memcpy(answer.data(), &header, sizeof header);  // the kernel fills in id and checksum
    uint8_t* icmp = answer.data() + 20;
    std::memcpy(icmp, packet + ipLength, size - ipLength);
    icmp[0] = ICMP_ECHOREPLY;
    icmp[2] = icmp[3] = 0;
    const uint16_t sum = InternetChecksum(OnesComplementSum(icmp, size - ipLength));
    icmp[2] = uint8_t(sum >> 8);
    icmp[3] = uint8_t(sum);
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    int delayMs = 0;
    int jitterMs = 0;
    uint32_t from = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--delay") {
            delayMs = std::stoi(argv[i + 1]);
        } else if (option == "--jitter") {
            jitterMs = std::stoi(argv[i + 1]);
        } else if (option == "--from" && inet_pton(AF_INET, argv[i + 1], &from) == 1) {
        } else {
            std::fprintf(stderr, "usage: ping_responder [--delay MS] [--jitter MS] [--from ADDRESS]\n");
            return 2;
        }
    }

    const int in = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    const int out = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);  // we write the IPv4 header
    icmp_filter filter{~(1u << ICMP_ECHO)};
    if (in < 0 || out < 0 || setsockopt(in, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
        std::perror("ping_responder: socket");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> jitter(-jitterMs, jitterMs);
    std::multimap<Clock::time_point, std::vector<uint8_t>> due;  // answers by the time they go out
    uint8_t packet[65536];
    for (;;) {
        int waitMs = -1;
        if (!due.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due.begin()->first - Clock::now());
            waitMs = std::max(0, int(left.count()));
        }
        pollfd p{in, POLLIN, 0};
        if (waitMs != 0 && poll(&p, 1, waitMs < 0 ? -1 : waitMs) > 0) {
            const ssize_t n = recv(in, packet, sizeof packet, 0);
            std::vector<uint8_t> answer = n > 0 ? AnswerTo(packet, size_t(n), from) : std::vector<uint8_t>{};
            if (!answer.empty()) {
                due.emplace(Clock::now() + std::chrono::milliseconds(std::max(0, delayMs + jitter(random))),
                            std::move(answer));
            }
        }
        while (!due.empty() && due.begin()->first <= Clock::now()) {
            const std::vector<uint8_t>& answer = due.begin()->second;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            std::memcpy(&to.sin_addr, answer.data() + 16, 4);
            sendto(out, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            due.erase(due.begin());
        }
    }
}
