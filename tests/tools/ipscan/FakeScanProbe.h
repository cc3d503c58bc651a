#pragma once

#include <QElapsedTimer>
#include <vector>

#include "ScanProbe.h"

// A probe whose state the test sets and whose results the test sends. Records what the
// runner asks of it.
class FakeScanProbe : public ScanProbe {
  public:
    FakeScanProbe(Kind kind, const QElapsedTimer* clock = nullptr) : kind_(kind), clock_(clock) {}

    Kind ProbeKind() const override { return kind_; }
    bool Begin(const Request& r) override {
        request = r;
        beganAt.push_back(clock_ ? clock_->elapsed() : 0);
        threads = r.threads;
        running = receiving = beginWorks;
        progress = 0;
        return beginWorks;
    }
    void End() override {
        ++ends;
        running = receiving = false;
    }
    bool Running() const override { return running; }
    bool ReceiverRunning() const override { return receiving; }
    int Progress() const override { return progress; }
    void Prioritise(uint32_t address) override { prioritised.push_back(address); }
    void MarkSeen(uint32_t address) override { marked.push_back(address); }
    int ThreadCount() const override { return threads; }
    void AddThreads(int count) override { threads += count; }

    // The probe's last address is done.
    void Finish() {
        progress = 100;
        running = receiving = false;
        emit Finished();
    }
    void Report(const ScanFinding& finding) { emit Found(finding); }
    void ReportPort(uint32_t address, uint16_t port) { emit OpenPort(address, port); }

    bool beginWorks = true;
    bool running = false;
    bool receiving = false;
    int progress = 0;
    int threads = 0;
    int ends = 0;
    Request request;
    std::vector<qint64> beganAt;
    std::vector<uint32_t> prioritised;
    std::vector<uint32_t> marked;

  private:
    Kind kind_;
    const QElapsedTimer* clock_;
};
