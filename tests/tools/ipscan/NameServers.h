#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "NodeStatusAnswer.h"

// NetBIOS name servers for the probe's tests: UDP sockets on some addresses, all on one
// port, served by a thread of their own. Every datagram is recorded with the kernel's
// arrival time and answered as `answer` says.
class NameServers {
  public:
    enum class Answer { Names, WrongId, NotAPacket, Empty, Silent };
    struct Query {
        uint32_t address;  // the server's, network byte order
        double atMs;       // kernel arrival time, realtime clock
        std::vector<uint8_t> bytes;
        uint16_t Id() const { return uint16_t(bytes.size() >= 2 ? bytes[0] << 8 | bytes[1] : 0); }
    };

    // On `addresses` (network byte order) and `port` (0: one free port, the same for
    // all). With `netns`, a namespace file such as /run/netns/NAME, the sockets live in
    // that network namespace.
    NameServers(const std::vector<uint32_t>& addresses, uint16_t port, Answer answer, const QString& netns = {})
        : answer_(answer), port_(port) {
        if (netns.isEmpty()) {
            Open(addresses);
        } else {
            // setns() moves only the calling thread; the sockets stay in that namespace.
            std::thread([&] {
                const int ns = open(netns.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
                EXPECT_TRUE(ns >= 0 && setns(ns, CLONE_NEWNET) == 0) << netns.toStdString();
                Open(addresses);
                if (ns >= 0) {
                    close(ns);
                }
            }).join();
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~NameServers() {
        stop_ = true;
        thread_.join();
        for (int fd : fds_) {
            close(fd);
        }
    }
    NameServers(const NameServers&) = delete;
    NameServers& operator=(const NameServers&) = delete;

    // 127.0.0.1 to 127.0.0.count (network byte order).
    static std::vector<uint32_t> Loopback(int count) {
        std::vector<uint32_t> addresses;
        for (int n = 1; n <= count; ++n) {
            addresses.push_back(htonl(0x7F000000u | uint32_t(n)));
        }
        return addresses;
    }

    uint16_t Port() const { return port_; }
    // In the order the kernel received them (the thread reads its sockets one by one).
    std::vector<Query> Queries() {
        std::vector<Query> queries;
        {
            std::lock_guard lock(mutex_);
            queries = queries_;
        }
        std::stable_sort(queries.begin(), queries.end(),
                         [](const Query& a, const Query& b) { return a.atMs < b.atMs; });
        return queries;
    }
    // A node status answer naming PC1 in WORKGROUP, among names of other suffixes.
    static std::vector<uint8_t> Answered(uint16_t id) {
        return NodeStatusAnswer(id, std::string(1, '\3') + Entry("PC1", 0x20, 0x04) + Entry("WORKGROUP", 0x00, 0x84) +
                                        Entry("PC1", 0x00, 0x04));
    }

  private:
    void Open(const std::vector<uint32_t>& addresses) {
        for (uint32_t address : addresses) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port_);
            a.sin_addr.s_addr = address;
            socklen_t length = sizeof a;
            EXPECT_EQ(setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on), 0);
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << inet_ntoa(a.sin_addr);
            EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length), 0);
            port_ = ntohs(a.sin_port);
            fds_.push_back(fd);
        }
    }

    void Serve() {
        std::vector<pollfd> polled;
        for (int fd : fds_) {
            polled.push_back({fd, POLLIN, 0});
        }
        while (!stop_) {
            if (poll(polled.data(), polled.size(), 20) <= 0) {
                continue;
            }
            for (const pollfd& p : polled) {
                if ((p.revents & POLLIN) != 0) {
                    Receive(p.fd);
                }
            }
        }
    }

    void Receive(int fd) {
        uint8_t data[2048];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
        sockaddr_in from{};
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
        iovec io{data, sizeof data};
        msghdr m{};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &m, 0);
        if (n < 0) {
            return;
        }
        Query q{own.sin_addr.s_addr, 0, std::vector<uint8_t>(data, data + n)};
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMP) {
                timeval t;
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                q.atMs = double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0;
            }
        }
        std::vector<uint8_t> reply;
        switch (answer_) {
            case Answer::Names:
                reply = Answered(q.Id());
                break;
            case Answer::WrongId:
                reply = Answered(uint16_t(q.Id() + 1));
                break;
            case Answer::NotAPacket:
                reply = {0x12, 0x34, 0x85};
                break;
            case Answer::Empty:
            case Answer::Silent:
                break;
        }
        {
            std::lock_guard lock(mutex_);
            queries_.push_back(std::move(q));
        }
        if (answer_ != Answer::Silent) {
            sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
    }

    const Answer answer_;
    uint16_t port_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Query> queries_;
    std::thread thread_;
};
