#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "IpRange.h"
#include "ScanProbe.h"

// Runs one scan for the IP Scan page and the scan command: starts the chosen probes one
// after the other, hands each probe's findings to the others (a host found by one jumps
// the queues of the rest), grows the ARP and DNS probes' threads once the traffic before
// them is over, tracks the progress and ends the scan when every started probe has
// finished. The pacing is deliberate: a slow wireless link must not be flooded.
class ScanIpRunner : public QObject {
    Q_OBJECT

  public:
    using Kind = ScanProbe::Kind;
    static constexpr int kStaggerMs = 500;
    static constexpr int kTickMs = 1000;
    // The open descriptors a full scan needs: the NetBIOS and TCP probes' slots, and room
    // for the program's own descriptors and the other probes' sockets.
    static constexpr int kOpenFiles = 512 + 512 + 256;

    struct Options {
        std::array<bool, ScanProbe::kKinds> ticked{};  // by Kind
        int timeoutSeconds = 10;
        QString portRange;
    };

    // With the four probes.
    explicit ScanIpRunner(QObject* parent = nullptr);
    ~ScanIpRunner() override;

    // Takes the probe of its kind in place of the one there (tests install fakes).
    void InstallProbe(std::unique_ptr<ScanProbe> probe);
    ScanProbe* Probe(Kind kind) const { return probes_[size_t(kind)].get(); }

    // Tests shorten the pauses; the page and the command keep kStaggerMs and kTickMs.
    void SetPacing(int staggerMs, int tickMs);

    // Starts the ticked probes that are installed over `range`; `own` is the device's
    // address (network byte order) that ARP asks from. Ends a scan still running first.
    // False when none of the ticked probes is installed (nothing starts).
    bool StartScan(const IpRange& range, uint32_t own, const Options& options);
    // The TCP probe over `addresses` (network byte order) alone. False without a TCP probe.
    bool StartPortScan(const std::vector<uint32_t>& addresses, const Options& options);
    // Ends the scan: every probe stops within its grace period.
    void StopScan();

    bool Scanning() const { return scanning_; }
    bool PortScanOnly() const { return portScanOnly_; }
    // Whether the probe of `kind` takes part in the current (or last) scan.
    bool Active(Kind kind) const { return active_[size_t(kind)]; }

    // The step the timer takes every second while scanning: grows the ARP and DNS
    // probes once the traffic before them is over, updates the progress and keeps the
    // machine awake.
    void Tick();

  signals:
    void Found(const ScanFinding& finding);
    void OpenPort(uint32_t address, uint16_t port);
    void ProbeFinished(ScanProbe::Kind kind);
    // The bar's new value, 0 to 100 (1 instead of 0 while scanning).
    void ProgressChanged(int percent);
    void Stopped();

  private:
    void StartNext();
    void OnFound(Kind from, const ScanFinding& finding);
    void OnOpenPort(uint32_t address, uint16_t port);
    void OnFinished(Kind kind);
    void UpdateProgress();
    // The probe of `kind` when it takes part in this scan.
    ScanProbe* ActiveProbe(Kind kind) const;
    bool ActiveRunning(Kind kind) const;
    bool ActiveReceiverRunning(Kind kind) const;

    std::array<std::unique_ptr<ScanProbe>, ScanProbe::kKinds> probes_;
    std::array<bool, ScanProbe::kKinds> active_{};
    std::array<bool, ScanProbe::kKinds> failed_{};  // could not start: done at once
    ScanProbe::Request request_;
    std::deque<Kind> pending_;  // probes still to start, each after a pause
    QTimer startTimer_;
    QTimer tickTimer_;
    bool scanning_ = false;
    bool portScanOnly_ = false;
    int started_ = 0;
    int finished_ = 0;
    int lastSum_ = -1;
};
