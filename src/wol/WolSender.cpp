/*
 * Sends magic packets over one UDP socket opened with broadcast allowed. If broadcast cannot be
 * enabled, the constructor closes the socket again and leaves fd_ at -1, and every Send returns 0.
 * Send resolves the destination once into a sockaddr_in. It then sends the same packet up to
 * `times` times, pausing after each send.
 */
#include "WolSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "Platform.h"
#include "Resolver.h"

namespace {

// With names allowed, the platform resolver decides; on no answer the address is 0 and false is
// returned. Otherwise only dotted IPv4 text passes inet_pton.
bool Resolve(const QString& destination, bool allowNames, sockaddr_in& address) {
    address.sin_family = AF_INET;
    if (allowNames) {
        const std::optional<uint32_t> found = Platform::Names().AddressOf(destination);
        address.sin_addr.s_addr = found.value_or(0);
        return found.has_value();
    }
    // A broadcast text that is no address must never turn into a name look-up.
    return inet_pton(AF_INET, destination.toLatin1().constData(), &address.sin_addr) == 1;
}

}  // namespace

WolSender::WolSender() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

WolSender::~WolSender() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int WolSender::Send(const QString& destination, bool allowNames, uint16_t port, const QByteArray& packet, int times,
                    int delayMs, const Pause& pause) {
    sockaddr_in address{};
    // A closed socket, zero or negative `times`, or an unresolved destination returns 0 before any
    // send or pause.
    if (fd_ < 0 || times <= 0 || !Resolve(destination, allowNames, address)) {
        return 0;
    }
    address.sin_port = htons(port);
    int sent = 0;
    for (int i = 0; i < times; ++i) {
        const ssize_t n = ::sendto(fd_, packet.constData(), size_t(packet.size()), 0,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        // A failed (-1) or short send is not counted, but the pause after it still runs and the
        // loop goes on.
        if (n == packet.size()) {
            ++sent;
        }
        if (pause) {
            // For example, times 3 with a pause that returns true after the first send gives at
            // most 1 sent and skips the other two.
            if (pause(delayMs)) {
                break;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
    }
    return sent;
}
