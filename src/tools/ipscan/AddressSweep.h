#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AddressSet.h"
#include "ScanProbe.h"
#include "WorkerThread.h"

// A probe that asks one address at a time on each of its threads: the ARP and DNS
// probes. Each thread takes the first address of the queue (a host another probe found,
// so known to be alive), else the next address of the walk, skips it when the seen set
// has it, probes it and posts what it found. The last thread to end posts the finish,
// once, when every address of the range has been counted as done.
class AddressSweep : public ScanProbe {
    Q_OBJECT

  public:
    // One address (network byte order) on a sweep thread; `alive` for one from the
    // queue. It must keep everything it uses alive by its captures (an abandoned thread
    // outlives the sweep) and end its waits on a stop request (WorkerRun::Sleep).
    using ProbeFunction = std::function<std::optional<ScanFinding>(uint32_t address, bool alive, WorkerRun& run)>;

    ~AddressSweep() override;

    bool Begin(const Request& request) override;
    void End() override;
    bool Running() const override;
    int Progress() const override;
    void Prioritise(uint32_t address) override;
    void MarkSeen(uint32_t address) override;
    int ThreadCount() const override { return int(threads_.size()); }
    void AddThreads(int count) override;

    // Addresses of the range counted as done in this run.
    uint64_t Done() const;
    // done x 100 / count, 0 for no count; in 64 bits, as a /6 or more would overflow 32.
    static int Percent(uint64_t done, uint64_t count) { return count == 0 ? 0 : int(done * 100 / count); }

  protected:
    // `countBeforeProbe`: an address counts as done as soon as it is taken (DNS), else
    // once its probe has ended (ARP).
    AddressSweep(bool countBeforeProbe, QObject* parent);
    // The probe of one address for this run.
    virtual ProbeFunction MakeProbe(const Request& request) const = 0;

  private:
    struct Shared;

    static void SweepThread(const std::shared_ptr<Shared>& shared, WorkerRun& run);
    static void CountDone(Shared& shared, uint32_t hostOrder);

    const bool countBeforeProbe_;
    // Shared with the threads of the current run; an abandoned thread keeps its own.
    std::shared_ptr<Shared> shared_;
    std::vector<std::unique_ptr<WorkerThread>> threads_;
};
