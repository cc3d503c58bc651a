#include "NetbiosNodeName.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "NbtNodeStatus.h"

namespace {

constexpr uint16_t kNameServicePort = 137;
constexpr size_t kMaxAnswer = 2048;

}  // namespace

uint16_t NextNbtTransactionId() {
    static std::mutex mutex;
    static int last = 0;
    std::lock_guard lock(mutex);
    if (last == 0) {
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
        srand(unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count()));
    }
    last = rand() % 32767;
    return uint16_t(last);
}

void NetbiosNodeName(uint32_t address, QString& computerName, QString& workgroup, int waitMs) {
    computerName.clear();
    workgroup.clear();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    const uint16_t id = NextNbtTransactionId();
    const std::vector<uint8_t> request = BuildNodeStatusRequest(id);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kNameServicePort);
    to.sin_addr.s_addr = address;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Connected, the socket takes datagrams only from the asked host's port 137: any
    // other sender could otherwise put a name of its choosing into the result boxes.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, request.data(), request.size(), 0) >= 0) {
        uint8_t answer[kMaxAnswer];
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                break;
            }
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, int(left));
            if (ready < 0 && errno != EINTR) {
                break;
            }
            if (ready <= 0) {
                continue;
            }
            // The one answer that is awaited; an error (the port is closed) ends the wait.
            const ssize_t n = recv(fd, answer, sizeof answer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n >= 0) {
                ParseNodeStatusAnswer(answer, size_t(n), id, computerName, workgroup);
            }
            break;
        }
    }
    close(fd);
}
