/*
 * Tests the node status sweep against fake name servers on loopback addresses. Responders binds
 * one UDP socket per host, all on one shared port, then a background thread polls them and replies
 * as each host's behaviour says, counting queries under a mutex. Sweep builds a request over a
 * range of those addresses on the shared port, and Text flattens the result into one line per host
 * for comparison. The tests check which answers the sweep accepts, how many queries each host got,
 * how long the sweep waited, and how a stop event ends it.
 */
#include "NodeStatusSweep.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NodeStatusAnswer.h"
#include "WakeEvent.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The result is in host byte order; Bind converts it with htonl, and the tests compare results
// through ntohl.
uint32_t Loopback(int host) {
    return 0x7F000000u | uint32_t(host);  // host byte order
}

// Name servers on 127.0.0.x, all on one free port, served by a thread of their own; each
// answers as its behaviour says and counts the queries it got.
class Responders {
  public:
    enum class Behaviour {
        Names,      // PC<host> in GROUP<host>
        WrongId,    // a well-formed answer with another transaction id
        Silent,     // never answers
        DropFirst,  // answers from the second query on
        Spoofed,    // never answers itself; a host outside the range answers in its place
    };

    // Every socket is bound before the thread starts, so Serve's pollfd list lines up with
    // servers_ by index and servers_ never changes while the thread reads it.
    explicit Responders(const std::map<int, Behaviour>& hosts) {
        for (const auto& [host, behaviour] : hosts) {
            Open(host, behaviour);
        }
        spoofer_ = Bind(kSpoofer);
        thread_ = std::thread([this] { Serve(); });
    }
    // Serve checks stop_ between polls of at most 20 ms, so the join returns quickly; the sockets
    // are closed only after the join, so the thread never polls a closed descriptor.
    ~Responders() {
        stop_ = true;
        thread_.join();
        for (const Server& s : servers_) {
            close(s.fd);
        }
        close(spoofer_);
    }
    Responders(const Responders&) = delete;
    Responders& operator=(const Responders&) = delete;

    // Host 200 lies outside every range these tests sweep, so a reply from it comes from an
    // address the sweep never asked.
    static constexpr int kSpoofer = 200;

    uint16_t Port() const { return port_; }
    // A host that was never asked reads as 0, because operator[] inserts a zero count.
    int Queries(int host) {
        std::lock_guard lock(mutex_);
        return queries_[host];
    }

  private:
    struct Server {
        int fd;
        int host;
        Behaviour behaviour;
    };

    // port_ starts at 0, so the first call lets the kernel pick a free port and getsockname reads
    // it back; every later call binds that same port on another 127.0.0.x address. Bind failures
    // are only reported through EXPECT and do not stop construction.
    int Bind(int host) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        a.sin_addr.s_addr = htonl(Loopback(host));
        socklen_t length = sizeof a;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "127.0.0." << host;
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length), 0);
        port_ = ntohs(a.sin_port);
        return fd;
    }

    void Open(int host, Behaviour behaviour) { servers_.push_back({Bind(host), host, behaviour}); }

    // polled[i] belongs to servers_[i] because both are built in the same order. A timeout or
    // error (a result of zero or less) just loops back to check stop_. The spoofer socket is not
    // polled, because it only sends.
    void Serve() {
        std::vector<pollfd> polled;
        for (const Server& s : servers_) {
            polled.push_back({s.fd, POLLIN, 0});
        }
        while (!stop_) {
            if (poll(polled.data(), polled.size(), 20) <= 0) {
                continue;
            }
            for (size_t i = 0; i < polled.size(); ++i) {
                if ((polled[i].revents & POLLIN) != 0) {
                    Receive(servers_[i]);
                }
            }
        }
    }

    // The transaction id is read big-endian from the first two bytes, and datagrams shorter than
    // that are dropped without being counted. The count rises before the behaviour is applied, so
    // Silent and DropFirst hosts still count every query they ignore. Every reply goes back to the
    // query's source address and port.
    void Receive(const Server& s) {
        uint8_t data[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(s.fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 2) {
            return;
        }
        const uint16_t id = uint16_t(data[0] << 8 | data[1]);
        int count;
        {
            std::lock_guard lock(mutex_);
            count = ++queries_[s.host];
        }
        // The leading byte is the number of entries that follow, here two.
        const std::string names = std::string(1, '\2') + Entry("PC" + std::to_string(s.host), 0x00, 0x04) +
                                  Entry("GROUP" + std::to_string(s.host), 0x00, 0x84);
        int fd = s.fd;
        std::vector<uint8_t> reply = NodeStatusAnswer(id, names);
        switch (s.behaviour) {
            case Behaviour::Names:
                break;
            case Behaviour::WrongId:
                // The id is off by one and wraps 0xFFFF to 0 through the uint16_t cast, so the
                // answer is well formed but never matches the query.
                reply = NodeStatusAnswer(uint16_t(id + 1), names);
                break;
            case Behaviour::Silent:
                return;
            case Behaviour::DropFirst:
                if (count == 1) {
                    return;
                }
                break;
            case Behaviour::Spoofed:
                fd = spoofer_;
                reply = NodeStatusAnswer(id, std::string(1, '\1') + Entry("SPOOF", 0x00, 0x04));
                break;
        }
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }

    uint16_t port_ = 0;
    std::vector<Server> servers_;
    int spoofer_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<int, int> queries_;
    std::thread thread_;
};

using Behaviour = Responders::Behaviour;

NodeStatusSweep::Request Sweep(const Responders& responders, int first, int last, std::chrono::milliseconds wait) {
    NodeStatusSweep::Request request;
    request.first = Loopback(first);
    request.last = Loopback(last);
    request.wait = wait;
    request.port = responders.Port();
    return request;
}

// host.address is in network byte order, as inet_ntoa expects; its static buffer is copied into
// the string at once.
std::string Text(const NodeStatusSweep::Result& result) {
    std::string text;
    for (const NodeStatusHost& host : result.hosts) {
        in_addr a{host.address};
        text +=
            std::string(inet_ntoa(a)) + " " + host.computerName.toStdString() + " " + host.group.toStdString() + "\n";
    }
    return text;
}

// Only the asked host with the id it was asked with counts; the silent ones are asked
// once more, and the sweep waits for them to the end of the wait.
TEST(NodeStatusSweep, AnswersAreMatchedBySourceAndIdAndTheSilentAreAskedOnceMore) {
    // Host 2's answers carry the wrong id and host 3's come from the wrong source, so both count
    // as silent, just like host 5 and host 6, which has no server. The expected text lists hosts
    // in address order.
    Responders responders({{1, Behaviour::Names},
                           {2, Behaviour::WrongId},
                           {3, Behaviour::Spoofed},
                           {4, Behaviour::DropFirst},
                           {5, Behaviour::Silent},
                           {7, Behaviour::Names}});
    // 127.0.0.6 has no server at all.
    const auto wait = 1500ms;
    const auto started = Clock::now();
    const NodeStatusSweep::Result result = NodeStatusSweep::Run(Sweep(responders, 1, 7, wait));
    const auto took = Clock::now() - started;

    EXPECT_EQ(result.end, NodeStatusSweep::End::Done);
    EXPECT_EQ(Text(result),
              "127.0.0.1 PC1 GROUP1\n"
              "127.0.0.4 PC4 GROUP4\n"
              "127.0.0.7 PC7 GROUP7\n");
    // Because hosts 2, 3, 5 and 6 never give a usable answer, the sweep has to wait out the whole
    // 1500 ms.
    EXPECT_GE(took, wait) << "the silent addresses were not waited for";
    EXPECT_LT(took, wait + 20s);
    const struct {
        int host;
        int queries;
    } asked[] = {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {7, 1}};
    for (const auto& a : asked) {
        EXPECT_EQ(responders.Queries(a.host), a.queries) << "127.0.0." << a.host;
    }
}

// Once every address answered, nothing is left to wait for.
TEST(NodeStatusSweep, EndsWhenEveryAddressAnswered) {
    std::map<int, Behaviour> hosts;
    for (int host = 10; host <= 40; ++host) {
        hosts[host] = Behaviour::Names;
    }
    Responders responders(hosts);
    // The wait is 120 s, yet the test expects less than 60 s, so the sweep must end as soon as all
    // 31 hosts have answered.
    NodeStatusSweep::Request request = Sweep(responders, 10, 40, 120s);
    std::vector<uint64_t> queried;
    request.onAnswer = [&](const NodeStatusHost&, uint64_t q) { queried.push_back(q); };
    const auto started = Clock::now();
    const NodeStatusSweep::Result result = NodeStatusSweep::Run(request);

    EXPECT_LT(Clock::now() - started, 60s) << "waited although all had answered";
    EXPECT_EQ(result.end, NodeStatusSweep::End::Done);
    ASSERT_EQ(result.hosts.size(), 31u);
    for (size_t i = 0; i < result.hosts.size(); ++i) {
        EXPECT_EQ(ntohl(result.hosts[i].address), Loopback(10 + int(i)));
        EXPECT_EQ(result.hosts[i].computerName, QString("PC%1").arg(10 + i));
    }
    EXPECT_EQ(queried.size(), 31u);
    for (uint64_t q : queried) {
        // The second argument of onAnswer stays within 1..31, the number of addresses in the
        // range.
        EXPECT_GE(q, 1u);
        EXPECT_LE(q, 31u);
    }
    for (int host = 10; host <= 40; ++host) {
        EXPECT_EQ(responders.Queries(host), 1) << "127.0.0." << host;
    }
}

// A stop ends a long wait at once and keeps what was found; one set before the start
// ends the sweep before it waits at all.
TEST(NodeStatusSweep, StopEndsItAtOnce) {
    // Host 2 never answers, so without the stop the sweep would wait the full 600 s; the stopper
    // sets the event once host 1's answer has arrived.
    Responders responders({{1, Behaviour::Names}, {2, Behaviour::Silent}});
    WakeEvent stop;
    NodeStatusSweep::Request request = Sweep(responders, 1, 2, 600s);
    request.stopFd = stop.Fd();
    std::promise<void> answered;
    request.onAnswer = [&](const NodeStatusHost&, uint64_t) { answered.set_value(); };
    std::thread stopper([&] {
        answered.get_future().wait();
        stop.Set();
    });
    const auto started = Clock::now();
    const NodeStatusSweep::Result result = NodeStatusSweep::Run(request);
    stopper.join();

    EXPECT_LT(Clock::now() - started, 60s);
    EXPECT_EQ(result.end, NodeStatusSweep::End::Stopped);
    EXPECT_EQ(Text(result), "127.0.0.1 PC1 GROUP1\n");

    // The stop event is still set, so this run must end as Stopped without waiting. onAnswer is
    // cleared so the promise, which is already satisfied, is never set a second time.
    request.onAnswer = nullptr;
    const auto again = Clock::now();
    EXPECT_EQ(NodeStatusSweep::Run(request).end, NodeStatusSweep::End::Stopped);
    EXPECT_LT(Clock::now() - again, 60s);
}

}  // namespace
