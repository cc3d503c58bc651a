#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

// A TCP server on 127.0.0.1 for the look-up clients: for each connection it reads the
// request (up to `requestEnd`), answers with what `reply` makes of it, optionally stays
// silent for `stallMs` before closing, and counts the connections.
class LoopbackServer {
  public:
    using Reply = std::function<QByteArray(const QByteArray& request)>;

    // `reply` runs on the server thread, not the test thread.
    LoopbackServer(QByteArray requestEnd, Reply reply, int stallMs = 0)
        : requestEnd_(std::move(requestEnd)), reply_(std::move(reply)), stallMs_(stallMs) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 8);
        // `a` still holds port 0, so bind took a free port; getsockname reads the chosen one back.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        // Serve polls this pipe's read end as its only way to stop, so the server cannot run
        // without it.
        if (pipe(stop_) != 0) {
            std::abort();
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        const char one = 1;
        // The byte makes stop_[0] readable, which ends both the main poll and a stall wait; the
        // join must finish before the descriptors Serve polls are closed.
        [[maybe_unused]] ssize_t n = write(stop_[1], &one, 1);
        thread_.join();
        close(listener_);
        close(stop_[0]);
        close(stop_[1]);
    }

    uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }
    QByteArray LastRequest() const {
        std::lock_guard lock(mutex_);
        return lastRequest_;
    }

  private:
    void Serve() {
        for (;;) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            poll(p, 2, -1);
            // If stop and a new connection arrive together, stop wins and the pending connection
            // is never accepted.
            if (p[1].revents != 0) {
                return;
            }
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            ++connections_;
            QByteArray request;
            char buffer[4096];
            while (!request.contains(requestEnd_)) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                // A closed or failed read ends the loop with whatever arrived, and that partial
                // request still gets a reply.
                if (n <= 0) {
                    break;
                }
                request.append(buffer, n);
            }
            {
                std::lock_guard lock(mutex_);
                lastRequest_ = request;
            }
            const QByteArray answer = reply_(request);
            // MSG_NOSIGNAL keeps a peer that has already hung up from raising SIGPIPE in the test
            // process.
            send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            if (stallMs_ > 0) {
                // The stall waits on the stop pipe, so destruction cuts it short instead of
                // waiting out stallMs.
                pollfd s{stop_[0], POLLIN, 0};
                poll(&s, 1, stallMs_);
            }
            close(fd);
        }
    }

    QByteArray requestEnd_;
    Reply reply_;
    int stallMs_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    // mutable so the const LastRequest can lock it.
    mutable std::mutex mutex_;
    QByteArray lastRequest_;
    std::thread thread_;
};
