#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "IpRange.h"
#include "ScanFinding.h"

// What the IP Scan page and the scan command ask of every probe (NetBIOS, ARP, TCP, DNS).
// A probe walks the page's range on worker threads of its own, serves the addresses
// others hand it (Prioritise) before its walk, probes each address at most once per run,
// and reports on the user-interface thread through its signals: Found and OpenPort per
// result, Finished exactly once when every address of its run has been probed (never
// after End). Everything here is called on the user-interface thread.
class ScanProbe : public QObject {
    Q_OBJECT

  public:
    // The probes in the order a scan starts them.
    enum class Kind { Netbios, Arp, Tcp, Dns };
    static constexpr int kKinds = 4;

    // What a scan gives every probe; each takes what it needs.
    struct Request {
        IpRange range;            // empty for a TCP run over prioritised hosts only
        uint32_t source = 0;      // the device's own address, network byte order (ARP)
        int threads = 1;          // threads to start with (ARP, DNS)
        int timeoutSeconds = 10;  // per probe (NetBIOS, TCP)
        QString portRange;        // the "Port range:" text (TCP)
    };

    using QObject::QObject;
    ~ScanProbe() override = default;

    virtual Kind ProbeKind() const = 0;

    // Ends a run still going, then starts one. False when no thread could be started.
    virtual bool Begin(const Request& request) = 0;
    // Stops every thread (each with the probe's grace period) and forgets the run.
    virtual void End() = 0;

    // A thread of the probe is still alive.
    virtual bool Running() const = 0;
    // The thread that receives answers is alive (the NetBIOS and TCP probes send and
    // receive on separate threads; a sweep has only one kind).
    virtual bool ReceiverRunning() const { return Running(); }
    // 0 to 100.
    virtual int Progress() const = 0;

    // Probe this address before the walk reaches it (network byte order). A probe
    // without a queue ignores it.
    virtual void Prioritise(uint32_t address) { (void)address; }
    // Count this address as probed, so the walk skips it.
    virtual void MarkSeen(uint32_t address) { (void)address; }
    // Threads started for this run; more for a running run.
    virtual int ThreadCount() const { return 0; }
    virtual void AddThreads(int count) { (void)count; }

  protected:
    // What a probe's threads hand the user-interface thread: a finding, or, without one,
    // the end of the run. A report of any run but the current one is dropped: an ended
    // run's threads may still post.
    struct Report {
        uint64_t run;
        std::optional<ScanFinding> finding;
    };
    void OnReport(std::unique_ptr<Report> report) {
        if (report->run != run_) {
            return;
        }
        if (report->finding) {
            emit Found(*report->finding);
        } else {
            emit Finished();
        }
    }
    uint64_t run_ = 0;  // the current run's number

  signals:
    void Found(const ScanFinding& finding);
    // An open TCP port of `address` (network byte order).
    void OpenPort(uint32_t address, uint16_t port);
    void Finished();
};
