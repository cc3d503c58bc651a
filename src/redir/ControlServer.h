#pragma once

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "RedirProtocol.h"
#include "ShareService.h"

// The daemon's control socket: a Unix stream socket in the user's 0700 runtime folder that
// answers only its own user (SO_PEERCRED). Each client sends one request line and gets one
// answer line (RedirProtocol), served on a thread of its own, so a connect that waits on a
// server holds up nobody else. The requests go to `service`: in the daemon the
// connections, in tests a fake.
class ControlServer {
  public:
    // For a client's request (a print job's 22 MB too), and for our answer to go out.
    static constexpr int kRequestWaitMs = 5000;
    static constexpr size_t kMaxClients = 32;  // served at once; more are closed unanswered

    explicit ControlServer(ShareService& service);
    ~ControlServer();  // Stop()
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens at `path`, replacing a socket left there (the caller holds the daemon's lock,
    // so no other daemon listens on it): 0 or an errno value.
    int Listen(const QString& path);
    // Stops accepting and waits for the clients being answered.
    void Stop();

    // The answer to one request (what a client's thread sends back).
    static RedirProtocol::Answer Answer(ShareService& service, const RedirProtocol::Request& request);

  private:
    // A client that cannot be taken for want of descriptors or memory is tried again after this.
    static constexpr int kShortageWaitMs = 100;

    void AcceptLoop();
    void Serve(int fd);

    ShareService& service_;
    int listener_ = -1;
    int wake_ = -1;  // an eventfd that ends the accept loop
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable idle_;
    size_t clients_ = 0;  // threads serving a client
};
