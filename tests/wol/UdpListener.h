#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstring>
#include <thread>
#include <vector>

// A UDP socket that collects the datagrams sent to it, each with the time the kernel
// received it (so that a sender blocking the test's thread still shows its pacing).
class UdpListener {
  public:
    struct Datagram {
        QByteArray bytes;
        double atMs = 0;  // kernel receive time, milliseconds on the realtime clock
    };

    // Bound to address:port (port 0 = any free one). With `netns`, a network namespace
    // file such as /run/netns/NAME, the socket lives in that namespace.
    explicit UdpListener(const char* address = "127.0.0.1", uint16_t port = 0, const QString& netns = QString()) {
        if (netns.isEmpty()) {
            Open(address, port);
            return;
        }
        // setns() moves only the calling thread; the socket stays in that namespace.
        std::thread([&] {
            const int ns = ::open(netns.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
            if (ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0) {
                Open(address, port);
            }
            if (ns >= 0) {
                ::close(ns);
            }
        }).join();
    }
    ~UdpListener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    uint16_t Port() const { return port_; }

    // Every datagram that arrives until `quietMs` pass without one.
    std::vector<Datagram> Collect(int quietMs) {
        std::vector<Datagram> got;
        pollfd p{fd_, POLLIN, 0};
        while (fd_ >= 0 && ::poll(&p, 1, quietMs) > 0) {
            char data[2048];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
            iovec io{data, sizeof(data)};
            msghdr m{};
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof(control);
            const ssize_t n = ::recvmsg(fd_, &m, 0);
            if (n < 0) {
                break;
            }
            Datagram d;
            d.bytes = QByteArray(data, n);
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMP) {
                    timeval t;
                    memcpy(&t, CMSG_DATA(c), sizeof(t));
                    d.atMs = double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0;
                }
            }
            got.push_back(d);
        }
        return got;
    }

  private:
    void Open(const char* address, uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        socklen_t length = sizeof(a);
        if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof(on)) != 0 ||
            ::inet_pton(AF_INET, address, &a.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        fd_ = fd;
        port_ = ntohs(a.sin_port);
    }

    int fd_ = -1;
    uint16_t port_ = 0;
};
