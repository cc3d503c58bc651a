#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "IcmpEcho.h"
#include "TraceHop.h"
#include "WakeEvent.h"

// One trace: its options, its hop table and the counts through which the four workers
// (trace, host name, whois, location) hand hops to each other and to the page. Without
// threads of its own: TraceRunner runs the steps on its workers. A new trace gets a new
// TraceEngine, so a worker that Stop abandoned keeps writing into its own trace only.
//
// The hand-off needs no lock: a worker completes its fields of a hop before it advances
// its count (release), and a reader reads a hop only below the count it has seen
// (acquire). Wake events are set after a count advances and once more when a worker ends.
// A worker posts its report of a hop before it advances its count: the next worker's
// report about the same hop then always reaches the page after it (Qt delivers the posts
// to one receiver in the order they were made), so a host name never arrives for a row
// that is not there yet.
class TraceEngine {
  public:
    static constexpr int kMaxHop = 100;
    static constexpr int kPayloadSize = 64;

    enum Code {
        kHopMeasured = 2,
        kHostNameReady = 3,
        kWhoisReady = 4,
        kLocationReady = 5,
        kTraceStarted = 6,
        kTraceEnded = 7,
        kWorkerFinished = 8,
        // The system refused this process an ICMP socket at the first probe: the start
        // row, posted before it, is taken back, so the trace shows no rows at all.
        kIcmpRefused = 9,
    };

    struct Options {
        uint32_t destination = 0;  // network byte order
        uint32_t timeoutSeconds = 4;
        int maxHop = 30;
        bool hostName = true;
        bool whois = false;  // only with hostName
        bool location = false;
    };

    explicit TraceEngine(const Options& options);

    const Options& Settings() const { return options_; }

    // The hop with 0-based `index`; readable below the count that made it visible.
    TraceHop& Hop(int index) { return hops_[size_t(index)]; }
    const TraceHop& Hop(int index) const { return hops_[size_t(index)]; }

    // The request of each probe of the hop with time-to-live `ttl`.
    IcmpEcho::Request ProbeRequest(uint8_t ttl, int cancelFd) const;
    // Sends the three probes of hop `ttl` (its index is ttl - 1) and records them; after
    // a cancel no more probes go out. True when the system refused this process an ICMP
    // socket (nothing was sent).
    bool MeasureHop(IcmpEcho& icmp, uint8_t ttl, int cancelFd);
    // Whether the last hop's third probe was answered by the destination: the trace ends.
    bool Reached() const { return lastSource_ == options_.destination; }

    std::atomic<int> hopsTraced{0};
    std::atomic<int> namesResolved{0};
    // Hops the whois and location workers have handled, answered or not (the command
    // prints a row when every annotation of it is in).
    std::atomic<int> whoisHandled{0};
    std::atomic<int> locationsHandled{0};
    std::atomic<bool> traceEnded{false};
    std::atomic<bool> namesEnded{false};
    std::atomic<bool> whoisEnded{false};
    std::atomic<bool> locationEnded{false};
    // Set by Stop, beside each worker's own flag: every wait of every worker polls it, so
    // all four let go at once instead of one after the other.
    std::atomic<bool> cancelled{false};
    WakeEvent cancel;
    WakeEvent namesWake;
    WakeEvent whoisWake;
    WakeEvent locationWake;

  private:
    Options options_;
    std::array<TraceHop, kMaxHop + 1> hops_;
    uint32_t lastSource_ = 0;
};
