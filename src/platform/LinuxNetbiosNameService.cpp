#include "LinuxNetbiosNameService.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

constexpr uint16_t kNameServicePort = 137;
constexpr size_t kMaxAnswer = 2048;

// The one answer awaited until `deadline`; nothing on time-out or a socket error (the
// port is closed).
std::optional<std::vector<uint8_t>> ReceiveAnswer(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (ready <= 0) {
            continue;
        }
        std::vector<uint8_t> answer(kMaxAnswer);
        const ssize_t n = recv(fd, answer.data(), answer.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        answer.resize(size_t(n));
        return answer;
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> LinuxNetbiosNameService::NodeStatus(uint32_t address,
                                                                        const std::vector<uint8_t>& request,
                                                                        int waitMs) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kNameServicePort);
    to.sin_addr.s_addr = address;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::optional<std::vector<uint8_t>> answer;
    // Connected, the socket takes datagrams only from the asked host's port 137: any
    // other sender could otherwise put a name of its choosing into the result boxes.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, request.data(), request.size(), 0) >= 0) {
        answer = ReceiveAnswer(fd, deadline);
    }
    close(fd);
    return answer;
}
