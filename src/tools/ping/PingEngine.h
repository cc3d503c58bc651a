#pragma once

#include <QString>
#include <cstdint>

#include "IcmpEcho.h"
#include "PingText.h"

// The state of the Ping tool and the steps of a run: counters, round-trip statistics,
// the output text and the values of the counter labels, which change only at the moments
// the page documents (so "Min:" may lag behind minRtt); PingText words them. Without widgets and without a
// clock: a front end calls TimerTick every 100 ms and, when it says so, EchoOnce (or
// sends EchoRequest itself and hands the answer to ApplyEcho).
class PingEngine {
  public:
    static constexpr uint32_t kMinRttStart = 999999;
    static constexpr uint32_t kTxWrap = 999999;
    static constexpr uint32_t kClearEvery = 49;
    static constexpr int kSizeCount = 6;  // 32, 64, ... 1024 bytes

    struct Options {
        int sizeIndex = 0;  // size = 32 << sizeIndex
        uint32_t timeoutSeconds = 1;
        uint32_t count = 4;
        bool loop = false;
    };

    enum class Tick {
        Echo,     // send one echo now
        Stopped,  // the count is reached; StopPing has run
    };

    static int SizeOf(int sizeIndex) { return 32 << sizeIndex; }

    // Starts a run to `target` (IPv4, network byte order): counters to zero, output
    // empty, "Lost: 0" shown.
    void Begin(const Options& options, uint32_t target);
    // The Count/Loop choice may change while a run goes on.
    void SetLoop(bool loop) { options_.loop = loop; }

    Tick TimerTick();
    // The request every echo of the run sends (made once, at Begin).
    const IcmpEcho::Request& EchoRequest() const { return request_; }
    // The request of a run with `options` to `target`, as Begin makes it.
    static IcmpEcho::Request RequestFor(const Options& options, uint32_t target);
    // Counts one echo's answer and appends its line to the output. Returns false, and
    // ends the run, when the system refused the ICMP socket (see IcmpRefused).
    bool ApplyEcho(int replies, const IcmpEcho::Reply& reply);
    // EchoRequest through the platform's IcmpEcho, then ApplyEcho. Blocks up to the
    // time-out.
    bool EchoOnce();
    void StopPing();

    bool Running() const { return running_; }
    uint32_t Target() const { return target_; }
    const Options& CurrentOptions() const { return options_; }
    const QString& Output() const { return output_; }
    // What the last ApplyEcho appended (the CLI prints it); valid until the next one.
    QLatin1String LastLines() const { return QLatin1String(lastLine_, qsizetype(lastLineSize_)); }
    // The run ended without an answer because the system does not let this process
    // send ICMP echo requests (PingText::kIcmpRefused says so).
    bool IcmpRefused() const { return icmpRefused_; }

    uint32_t tx = 0, rx = 0, lost = 0;
    uint32_t minRtt = kMinRttStart, maxRtt = 0, sumRtt = 0;
    uint32_t ticks = 0;

    // What the counter labels show. They follow the counters only at the moments the
    // page documents: "Min:" keeps its value after a reply under a millisecond, and a
    // new run resets "Lost:" alone.
    PingLabels shown;

  private:
    Options options_;
    uint32_t target_ = 0;
    IcmpEcho::Request request_;
    bool running_ = false;
    QString output_;
    char lastLine_[PingText::kEchoLineCapacity] = {};
    size_t lastLineSize_ = 0;
    bool icmpRefused_ = false;
};
