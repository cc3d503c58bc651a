#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// One UDP socket (any local port) that sends magic packets, allowed to send to
// broadcast addresses so that "Local network" reaches the whole subnet.
class WolSender {
  public:
    // Waits `ms` after a packet; true when the sending is to end there (a stop request).
    using Pause = std::function<bool(int ms)>;

    WolSender();
    ~WolSender();
    WolSender(const WolSender&) = delete;
    WolSender& operator=(const WolSender&) = delete;

    // False when the socket could not be created; nothing is sent then.
    bool IsOpen() const { return fd_ >= 0; }

    // Sends `packet` to destination:port `times` times and waits `delayMs` after each
    // send, the last one too, through `pause` (a plain sleep when empty); when it asks
    // to end, no further packet goes out. The destination is a dotted address, or with
    // `allowNames` also a host name, resolved once by the platform's resolver; one that
    // does not resolve sends nothing. Returns the number of sends the system accepted (a
    // refused send counts as failed).
    int Send(const QString& destination, bool allowNames, uint16_t port, const QByteArray& packet, int times,
             int delayMs, const Pause& pause = {});

  private:
    int fd_ = -1;
};
