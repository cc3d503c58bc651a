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
#include <system_error>
#include <vector>

#include "AddressSweep.h"
#include "NbtNodeStatus.h"
#include "NetbiosNodeName.h"
#include "WakeEvent.h"

namespace {

constexpr size_t kMaxNodeStatusAnswer = 2048;
// A wait for the other thread ends at the latest after this long, to look at the stop
// flag again; End wakes both threads at once anyway.
constexpr auto kNetbiosAwaitStep = std::chrono::milliseconds(1000);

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

// The sending thread fills a free slot and then marks it occupied; from then on only the
// receiving thread touches it, until it marks it free again.
struct NetbiosProbe::Slot {
    std::atomic<bool> occupied{false};
    Query query;
};

// The run's state, shared by its two threads. Each thread sleeps on its own event while
// the other has the work: the sender while every slot is taken, the receiver while
// nothing is in flight.
struct NetbiosProbe::Shared {
    uint64_t run = 0;
    uint16_t port = kNameServicePort;
    int64_t timeoutMs = 0;
    IpRange range;  // walked by the sending thread alone
    uint64_t count = 0;
    std::atomic<uint64_t> queried{0};  // addresses the walk handed out, the start included
    // Raised before a slot is published and lowered after it is freed, so it never
    // counts fewer than the occupied slots.
    std::atomic<int> inFlight{0};
    std::atomic<bool> senderFinished{false};
    std::atomic<bool> ended{false};  // End was called
    WakeEvent senderWake;
    WakeEvent receiverWake;
    std::array<Slot, kSlots> table;  // the slots (not "slots": a Qt keyword)
    QElapsedTimer clock;             // monotonic

    ~Shared() {
        // What a thread that was stopped (or abandoned) left in the slots.
        for (Slot& slot : table) {
            slot.query.Close();
        }
    }

    bool Stopping(const WorkerRun& run) const { return run.StopRequested() || ended; }

    // Sleeps until the other thread (or End) sets `event`.
    void Await(WakeEvent& event, const WorkerRun& run) const {
        while (!Stopping(run) && !event.Wait(kNetbiosAwaitStep)) {
        }
    }
};

NetbiosProbe::NetbiosProbe(QObject* parent) : ScanProbe(parent) {}

NetbiosProbe::~NetbiosProbe() {
    End();
}

bool NetbiosProbe::Begin(const Request& request) {
    End();
    std::shared_ptr<Shared> shared;
    try {
        shared = std::make_shared<Shared>();
    } catch (const std::system_error&) {
        return false;  // no descriptor for the wake events
    }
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
        shared_->ended = true;
        shared_->senderWake.Set();
        shared_->receiverWake.Set();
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
    s.range.Reset();
    std::optional<uint32_t> next;
    if (!s.range.IsEmpty()) {
        next = s.range.Start();
        s.range.SkipStart();
    }
    for (; next && !s.Stopping(run); next = s.range.Next()) {
        ++s.queried;
        Query query;
        query.address = htonl(*next);
        using SendResult = Query::SendResult;
        SendResult sent = SendResult::Failed;
        while (!s.Stopping(run)) {
            if (s.inFlight >= kReceiverStart) {
                s.receiverWake.Set();
            }
            if (s.inFlight >= kSlots) {
                s.Await(s.senderWake, run);
                continue;
            }
            sent = query.Send(s.port);
            // Out of descriptors: fewer queries in flight, not fewer addresses. With none
            // of ours open there is nothing to wait for, and the address is skipped.
            if (sent != SendResult::NoDescriptor || s.inFlight == 0) {
                break;
            }
            s.receiverWake.Set();
            s.Await(s.senderWake, run);
        }
        if (sent != SendResult::Sent) {
            continue;
        }
        for (Slot& slot : s.table) {
            if (!slot.occupied.load()) {
                slot.query = query;
                ++s.inFlight;
                slot.occupied.store(true);
                break;
            }
        }
        if (run.Sleep(kPaceMs)) {
            break;
        }
    }
    s.senderFinished = true;
    s.receiverWake.Set();
}

void NetbiosProbe::ReceivingThread(const std::shared_ptr<Shared>& shared, WorkerRun& run) {
    Shared& s = *shared;
    const int64_t half = s.timeoutMs / 2;
    std::array<uint8_t, kMaxNodeStatusAnswer> answer;
    s.Await(s.receiverWake, run);
    while (!s.Stopping(run)) {
        int freed = 0;
        const auto freeSlot = [&](Slot& slot) {
            slot.query.Close();
            slot.occupied.store(false);
            --s.inFlight;
            ++freed;
        };
        for (Slot& slot : s.table) {
            if (s.Stopping(run)) {
                break;
            }
            if (!slot.occupied.load()) {
                continue;
            }
            Query& query = slot.query;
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
                freeSlot(slot);
            } else if (ready != 0) {
                freeSlot(slot);  // a socket error (the port is closed) or a failed poll
            } else if (now - *query.firstLook > s.timeoutMs) {
                freeSlot(slot);
            } else if (now - *query.firstLook >= half && query.resends < kMaxResends) {
                ++query.resends;
                if (query.Send(s.port) != Query::SendResult::Sent) {
                    freeSlot(slot);
                }
            }
            if (run.Sleep(kPaceMs)) {
                break;
            }
        }
        if (s.senderFinished && s.inFlight == 0) {
            break;
        }
        if (!s.senderFinished) {
            if (freed > 0) {
                s.senderWake.Set();
            }
            // Also after a pass that freed nothing: with nothing in flight the next pass
            // would find nothing either, and the thread would spin.
            if (s.inFlight == 0) {
                s.Await(s.receiverWake, run);
            }
        }
    }
    for (Slot& slot : s.table) {
        if (slot.occupied.load()) {
            slot.query.Close();
            slot.occupied.store(false);
            --s.inFlight;
        }
    }
    // Every run ends with this message, a stopped one too.
    run.Post(&NetbiosProbe::OnReport, std::make_unique<Report>(Report{s.run, std::nullopt}));
}
