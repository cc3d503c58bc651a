#include "NetbiosProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>

#include "AddressSweep.h"
#include "NbtNodeStatus.h"
#include "NetbiosNodeName.h"
#include "ProbeSlots.h"

namespace {

constexpr size_t kMaxNodeStatusAnswer = 2048;
// Out of descriptors, the sender tries again after each query the receiver ends, and at
// the latest after this long.
constexpr auto kNetbiosScarceStep = std::chrono::milliseconds(100);

}  // namespace

// One query in flight.
struct NetbiosProbe::Query {
    enum class SendResult { Sent, Failed, NoDescriptor };

    int fd = -1;
    uint32_t address = 0;  // network byte order
    uint16_t transactionId = 0;
    int resends = 0;
    std::optional<int64_t> firstLook;  // when the receiving thread first polled it (ms of the run)

    void Close() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // Sends the node status request with a fresh transaction id, on the query's socket
    // or, for a first send, on a new one.
    SendResult Send(uint16_t port) {
        if (fd < 0) {
            const int made = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (made < 0) {
                return errno == EMFILE || errno == ENFILE ? SendResult::NoDescriptor : SendResult::Failed;
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = address;
            // Connected, the socket takes datagrams only from the asked host's port: any
            // other sender could otherwise put a name of its choosing into the list. A host
            // whose port is closed says so (ICMP), and its query ends at the next poll
            // instead of waiting out the timeout. A broadcast address is refused here (no
            // SO_BROADCAST).
            if (::connect(made, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(made);
                return SendResult::Failed;
            }
            fd = made;
        }
        transactionId = NextNbtTransactionId();
        const std::vector<uint8_t> request = BuildNodeStatusRequest(transactionId);
        // A full send buffer drops the datagram as a busy link would: the resends cover it.
        if (::send(fd, request.data(), request.size(), 0) < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            Close();
            return SendResult::Failed;
        }
        return SendResult::Sent;
    }
};

// The run's state, shared by its two threads.
struct NetbiosProbe::Shared {
    uint64_t run = 0;
    uint16_t port = kNameServicePort;
    int64_t timeoutMs = 0;
    IpRange range;  // walked by the sending thread alone
    uint64_t count = 0;
    std::atomic<uint64_t> queried{0};  // addresses the walk handed out, the start included
    ProbeSlots table{{.receiverStart = kReceiverStart, .resumeBelow = kSlots, .paceMs = kPaceMs}};
    std::array<Query, kSlots> queries;  // by slot: the one in flight there, while the slot is held
    QElapsedTimer clock;                // monotonic

    ~Shared() {
        // What a thread that was stopped (or abandoned) left in the slots.
        for (Query& query : queries) {
            query.Close();
        }
    }
};

NetbiosProbe::NetbiosProbe(QObject* parent) : ScanProbe(parent) {}

NetbiosProbe::~NetbiosProbe() {
    End();
}

bool NetbiosProbe::Begin(const Request& request) {
    End();
    const auto shared = std::make_shared<Shared>();
    shared->run = run_;
    shared->port = port_;
    shared->timeoutMs = int64_t(request.timeoutSeconds) * 1000;
    shared->range = request.range;
    shared->count = request.range.Count();
    shared->clock.start();
    shared_ = shared;
    const bool started = receiver_.Start([shared](WorkerRun& run) { ReceivingThread(shared, run); }, this, false) &&
                         sender_.Start([shared](WorkerRun& run) { SendingThread(shared, run); }, this, false);
    if (!started) {
        End();
    }
    return started;
}

void NetbiosProbe::End() {
    if (shared_) {
        // Both threads hear it at once, so they wind down together rather than one grace
        // period after the other.
        shared_->table.Stop();
    }
    sender_.Stop(kGraceMs);
    receiver_.Stop(kGraceMs);
    shared_.reset();
    ++run_;  // what the ended run still posts, its end message included, is dropped
}

bool NetbiosProbe::Running() const {
    return sender_.IsRunning() || receiver_.IsRunning();
}

bool NetbiosProbe::ReceiverRunning() const {
    return receiver_.IsRunning();
}

int NetbiosProbe::Progress() const {
    return shared_ ? AddressSweep::Percent(shared_->queried.load(), shared_->count) : 0;
}

void NetbiosProbe::SendingThread(const std::shared_ptr<Shared>& shared, WorkerRun& run) {
    Shared& s = *shared;
    ProbeSlots& table = s.table;
    s.range.Reset();
    std::optional<uint32_t> next;
    if (!s.range.IsEmpty()) {
        next = s.range.Start();
        s.range.SkipStart();
    }
    for (; next && !table.Stopping(run); next = s.range.Next()) {
        ++s.queried;
        if (!table.AwaitRoom(run)) {
            break;
        }
        Query query;
        query.address = htonl(*next);
        using SendResult = Query::SendResult;
        SendResult sent = query.Send(s.port);
        // Out of descriptors: fewer queries in flight, not fewer addresses. With none of
        // ours open there is nothing to wait for, and the address is skipped.
        while (sent == SendResult::NoDescriptor && table.InFlight() > 0 && !table.Stopping(run)) {
            table.AwaitFree(run, kNetbiosScarceStep);
            sent = query.Send(s.port);
        }
        if (sent != SendResult::Sent) {
            continue;
        }
        // AwaitRoom left a slot free, and only this thread fills them.
        const int slot = table.FreeSlot();
        if (slot < 0) {
            query.Close();
            continue;
        }
        s.queries[size_t(slot)] = query;
        table.Fill(slot);
        if (table.Pace(run)) {
            break;
        }
    }
    table.SenderEnded();
}

void NetbiosProbe::ReceivingThread(const std::shared_ptr<Shared>& shared, WorkerRun& run) {
    Shared& s = *shared;
    ProbeSlots& table = s.table;
    const int64_t half = s.timeoutMs / 2;
    std::array<uint8_t, kMaxNodeStatusAnswer> answer;
    const auto look = [&](int slot) {
        Query& query = s.queries[size_t(slot)];
        const auto done = [&] {
            query.Close();
            table.Free(slot);
        };
        const int64_t now = s.clock.elapsed();
        if (!query.firstLook) {
            query.firstLook = now;
        }
        pollfd p{query.fd, POLLIN, 0};
        const int ready = poll(&p, 1, 0);
        if (ready > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = recv(query.fd, answer.data(), answer.size(), 0);
            if (n > 0) {
                // Also a datagram that is no matching answer: the host is there.
                ScanFinding finding;
                finding.address = query.address;
                ParseNodeStatusAnswer(answer.data(), size_t(n), query.transactionId, finding.name, finding.group);
                run.Post(&NetbiosProbe::OnReport, std::make_unique<Report>(Report{s.run, std::move(finding)}));
            }
            done();
        } else if (ready != 0) {
            done();  // a socket error (the port is closed) or a failed poll
        } else if (now - *query.firstLook > s.timeoutMs) {
            done();
        } else if (now - *query.firstLook >= half && query.resends < kMaxResends) {
            ++query.resends;
            if (query.Send(s.port) != Query::SendResult::Sent) {
                done();
            }
        }
    };
    while (table.AwaitDue(run)) {
        table.Pass(run, look);
    }
    for (int slot = 0; slot < ProbeSlots::kCount; ++slot) {
        if (table.Held(slot)) {
            s.queries[size_t(slot)].Close();
            table.Free(slot);
        }
    }
    // Every run ends with this message, a stopped one too.
    run.Post(&NetbiosProbe::OnReport, std::make_unique<Report>(Report{s.run, std::nullopt}));
}
