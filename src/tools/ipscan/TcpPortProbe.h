#pragma once

#include <cstdint>
#include <memory>

#include "ProbeSlots.h"
#include "ScanProbe.h"
#include "WorkerThread.h"

// The TCP port probe: finds open ports by non-blocking connection attempts, over the
// scan's range (the hosts others find jump the queue) or over the queued hosts alone
// ("Scan Port"). A sending thread opens the attempts, 5 ms apart, at most 512 at a time; a
// receiving thread looks at them in turn, reports every connection that succeeds, gives a
// host known to be alive one more attempt when a long timeout is half over, and drops the
// attempts that time out. The queue outlives a run: hosts queued while idle are scanned
// by the next run without a range; End empties it.
class TcpPortProbe : public ScanProbe {
    Q_OBJECT

  public:
    static constexpr int kGraceMs = 6000;
    // Attempts at a time; at this many the sender waits until fewer than kResumeBelow
    // remain. The receiver begins its passes once kResumeBelow are in flight.
    static constexpr int kSlots = ProbeSlots::kCount;
    static constexpr int kResumeBelow = 64;
    // Between two attempts, and per attempt the receiver looks at.
    static constexpr int kPaceMs = 5;
    // Only a timeout longer than this leaves room for a second attempt.
    static constexpr int kReopenAboveMs = 5000;

    explicit TcpPortProbe(QObject* parent = nullptr);
    ~TcpPortProbe() override;

    Kind ProbeKind() const override { return Kind::Tcp; }
    // False, starting nothing, when the port-range text gives no port or the run would
    // make no attempt (no range and nothing queued).
    bool Begin(const Request& request) override;
    // Stops both threads and empties the queue.
    void End() override;
    bool Running() const override;
    bool ReceiverRunning() const override;
    // done x 100 / total; 100 once the run has ended by itself.
    int Progress() const override;
    void Prioritise(uint32_t address) override;

    // Attempts of this run opened or given up, and finished.
    uint64_t Issued() const;
    uint64_t Done() const;

    // What becomes of an attempt that is neither connected nor refused when the receiver
    // looks at it `elapsedMs` after it was first opened.
    enum class Quiet { Keep, Reopen, Drop };
    static Quiet LookAtQuiet(int64_t elapsedMs, int tries, int timeoutMs);

  private:
    struct Queue;
    struct Attempt;
    struct Shared;
    struct Record;

    static void SendingThread(Shared& s, WorkerRun& run);
    // Every port of `host` (network byte order); false when told to stop.
    static bool ScanPorts(Shared& s, WorkerRun& run, uint32_t host, bool queued);
    static void ReceivingThread(Shared& s, WorkerRun& run);
    static void LookAt(Shared& s, int slot, WorkerRun& run);

    // Ends a run still going; the queue stays unless `clearQueue`.
    void Stop(bool clearQueue);
    void OnRecord(std::unique_ptr<Record> record);

    std::shared_ptr<Queue> queue_;
    // The current run's state, shared with its threads; none while idle.
    std::shared_ptr<Shared> shared_;
    WorkerThread sender_;
    WorkerThread receiver_;
};
