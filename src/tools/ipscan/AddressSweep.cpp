#include "AddressSweep.h"

#include <arpa/inet.h>

// The run's state, shared by its threads: the queue and the completion under `lock`, the
// seen set and what it adds to done under `seenLock`, the walk under `rangeLock`.
struct AddressSweep::Shared {
    uint64_t run = 0;
    bool countBeforeProbe = false;
    ProbeFunction probe;
    uint64_t count = 0;  // addresses in the range
    std::atomic<uint64_t> done{0};
    std::atomic<bool> ended{false};  // End was called: no finish any more
    std::atomic<int> probing{0};     // probes under way

    std::mutex lock;
    std::deque<uint32_t> queue;  // network byte order
    bool completed = false;

    std::mutex seenLock;
    AddressSet seen;  // host byte order

    std::mutex rangeLock;
    IpRange range;
};

AddressSweep::AddressSweep(bool countBeforeProbe, QObject* parent)
    : ScanProbe(parent), countBeforeProbe_(countBeforeProbe) {}

AddressSweep::~AddressSweep() {
    End();
}

bool AddressSweep::Begin(const Request& request) {
    End();
    auto shared = std::make_shared<Shared>();
    shared->run = ++run_;
    shared->countBeforeProbe = countBeforeProbe_;
    shared->probe = MakeProbe(request);
    shared->range = request.range;
    shared->range.Reset();
    shared->range.SkipStart();
    shared->count = shared->range.Count();
    if (!shared->range.IsEmpty()) {
        shared->queue.push_back(htonl(shared->range.Start()));
    }
    shared_ = std::move(shared);
    AddThreads(request.threads);
    return !threads_.empty();
}

void AddressSweep::AddThreads(int count) {
    if (!shared_) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        auto thread = std::make_unique<WorkerThread>();
        const bool started =
            thread->Start([shared = shared_](WorkerRun& run) { SweepThread(shared, run); }, this, false);
        if (!started) {
            return;
        }
        threads_.push_back(std::move(thread));
    }
}

void AddressSweep::End() {
    if (shared_) {
        shared_->ended = true;
    }
    // A thread in a name look-up or an ARP request cannot be woken, and waiting for it
    // would hold the window: it is left at once. It keeps its own run's state, its
    // findings are dropped, and it ends after that one address; the others end at the
    // flag, which every pause of theirs heeds.
    for (auto& thread : threads_) {
        thread->Stop(0);
    }
    threads_.clear();
    shared_.reset();
    ++run_;  // results still queued from the ended run are dropped
}

bool AddressSweep::Running() const {
    for (const auto& thread : threads_) {
        if (thread->IsRunning()) {
            return true;
        }
    }
    return false;
}

uint64_t AddressSweep::Done() const {
    return shared_ ? shared_->done.load() : 0;
}

int AddressSweep::Progress() const {
    return shared_ ? Percent(shared_->done.load(), shared_->count) : 0;
}

void AddressSweep::Prioritise(uint32_t address) {
    if (shared_) {
        std::lock_guard lock(shared_->lock);
        shared_->queue.push_back(address);
    }
}

void AddressSweep::MarkSeen(uint32_t address) {
    if (!shared_) {
        return;
    }
    const uint32_t hostOrder = ntohl(address);
    // Counted under the lock that inserts it: a thread that skips the address then sees
    // it counted too, so the last thread to end knows whether the run is complete.
    std::lock_guard lock(shared_->seenLock);
    if (shared_->seen.Insert(hostOrder)) {
        CountDone(*shared_, hostOrder);
    }
}

void AddressSweep::CountDone(Shared& shared, uint32_t hostOrder) {
    // Only addresses of the range count: a prioritised one from elsewhere would otherwise
    // carry done past the range's size, and the finish would never come.
    if (shared.range.Contains(hostOrder)) {
        ++shared.done;
    }
}

void AddressSweep::SweepThread(const std::shared_ptr<Shared>& shared, WorkerRun& run) {
    Shared& s = *shared;
    while (!run.StopRequested() && !s.ended) {
        std::optional<uint32_t> address;  // network byte order
        bool alive = false;
        {
            std::lock_guard lock(s.lock);
            if (!s.queue.empty()) {
                address = s.queue.front();
                s.queue.pop_front();
                alive = true;
            }
        }
        if (!address) {
            std::lock_guard lock(s.rangeLock);
            if (const std::optional<uint32_t> next = s.range.Next()) {
                address = htonl(*next);
            }
        }
        if (!address) {
            break;
        }
        const uint32_t hostOrder = ntohl(*address);
        // Probing from before the address may count as done until its finding is posted:
        // no other thread may take the run for complete in between.
        ++s.probing;
        {
            std::lock_guard lock(s.seenLock);
            if (!s.seen.Insert(hostOrder)) {
                --s.probing;
                continue;
            }
            if (s.countBeforeProbe) {
                CountDone(s, hostOrder);
            }
        }
        std::optional<ScanFinding> finding = s.probe(*address, alive, run);
        if (!s.countBeforeProbe) {
            CountDone(s, hostOrder);
        }
        if (finding && !run.StopRequested()) {
            run.Post(&AddressSweep::OnReport, std::make_unique<Report>(Report{s.run, std::move(finding)}));
        }
        --s.probing;
    }
    if (run.StopRequested() || s.ended) {
        return;
    }
    // Two threads ending together both see the count complete; the flag under the lock
    // lets only one of them report it. An address counted before its look-up may still
    // be under way on another thread: that thread reports the finish once its result is
    // posted, so the scan does not end (and drop it) first.
    std::lock_guard lock(s.lock);
    if (!s.completed && s.done.load() == s.count && s.probing.load() == 0) {
        s.completed = true;
        run.Post(&AddressSweep::OnReport, std::make_unique<Report>(Report{s.run, std::nullopt}));
    }
}
