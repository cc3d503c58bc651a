#pragma once

#include <QString>
#include <cstdint>

// Asks a whois server (TCP port 43) for the registrant of a host's domain. One object
// serves one run of the whois worker and one thread; the answers go into a process-wide
// cache by domain, so repeated traces through the same routers ask no more.
class CWhoisClient {
  public:
    static constexpr uint16_t kPort = 43;
    static constexpr int kReplyCapacity = 10240;
    static constexpr int kMaxQueryBytes = 1021;
    static constexpr int kWaitMs = 20000;  // for each piece of the reply

    // `port` differs from 43 only in tests.
    explicit CWhoisClient(QString server, uint16_t port = kPort) : server_(std::move(server)), port_(port) {}

    // Resolves the server's name; false when it has no IPv4 address (the trace then goes
    // without whois).
    bool Prepare();

    // The registrant of `hostName`'s domain into `registrant` (emptied first). Blocks up
    // to 20 s per piece of the reply, less when `cancelFd` (an eventfd, -1 for none)
    // becomes readable: the answer is then what arrived before. False when the client is
    // not prepared, the domain is empty, nothing could be asked, or the reply names no
    // registrant; only answers are cached.
    bool Lookup(const QString& hostName, QString& registrant, int cancelFd = -1);

    // Empties the process-wide cache (tests).
    static void ClearCache();

  private:
    // The server's registrant for `domain`, or an empty text.
    QString Ask(const QString& domain, int cancelFd) const;

    QString server_;
    uint16_t port_;
    uint32_t address_ = 0;  // network byte order; 0 until prepared
};
