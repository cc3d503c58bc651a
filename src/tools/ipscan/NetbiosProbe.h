#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ProbeSlots.h"
#include "ScanProbe.h"
#include "WorkerThread.h"

// The NetBIOS probe: asks every address of the range for its node status (UDP port 137)
// and reports the computer name and group of each host that answers. A sending thread
// fires one query per address, each on a socket of its own, with at most kSlots in
// flight; a receiving thread polls the open sockets, resends unanswered queries in the
// second half of the timeout and reports the answers. It only walks: Prioritise and
// MarkSeen are ignored.
class NetbiosProbe : public ScanProbe {
    Q_OBJECT

  public:
    static constexpr uint16_t kNameServicePort = 137;
    static constexpr int kSlots = ProbeSlots::kCount;
    // In flight before the receiving thread starts its passes.
    static constexpr int kReceiverStart = 64;
    // Between two sends, and after each query the receiving thread looks at: a slow
    // wireless link must not be flooded.
    static constexpr int kPaceMs = 5;
    static constexpr int kMaxResends = 3;
    static constexpr int kGraceMs = 5000;

    explicit NetbiosProbe(QObject* parent = nullptr);
    ~NetbiosProbe() override;

    Kind ProbeKind() const override { return Kind::Netbios; }

    // The port the queries go to; tests use a port of their own (no rights needed).
    void SetDestinationPort(uint16_t port) { port_ = port; }

    // Takes the range and the timeout (seconds) of the request.
    bool Begin(const Request& request) override;
    void End() override;
    bool Running() const override;
    bool ReceiverRunning() const override;
    // The share of the range's addresses already queried.
    int Progress() const override;

  private:
    struct Query;
    struct Shared;

    static void SendingThread(const std::shared_ptr<Shared>& shared, WorkerRun& run);
    static void ReceivingThread(const std::shared_ptr<Shared>& shared, WorkerRun& run);

    uint16_t port_ = kNameServicePort;
    // Shared with the threads of the current run; an abandoned thread keeps its own.
    std::shared_ptr<Shared> shared_;
    WorkerThread sender_;
    WorkerThread receiver_;
};
