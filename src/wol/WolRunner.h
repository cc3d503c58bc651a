#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

#include "WolEntry.h"
#include "WorkerThread.h"

// Wakes computers for the page without blocking the user-interface thread: one worker
// thread sends the packets in the order and at the pace of SendWakeUps (Retry Times x
// Delay can take minutes), and the page can stop it at any wait between packets.
class WolRunner : public QObject {
    Q_OBJECT

  public:
    explicit WolRunner(QObject* parent = nullptr);
    ~WolRunner() override;

    // Sends the packets of `entries`, `retry` times each, waiting `delayMs` after every
    // packet; when it ends by itself and at least one packet went out, plays the sound
    // when `sound` is set. A run still going is stopped first.
    void Start(std::vector<WolEntry> entries, int retry, int delayMs, bool sound);
    // Ends the run at once: no further packet and no sound.
    void Stop();
    // From Start until Finished.
    bool Busy() const { return busy_; }

  signals:
    // The packets of `entry` go out now.
    void Waking(const WolEntry& entry);
    // The run ended, by itself or by Stop; `sent` packets went out (0 after Stop).
    void Finished(int sent);

  private:
    // Only a name look-up can hold the worker past a stop; it is abandoned then.
    static constexpr int kStopGraceMs = 200;

    struct WakingRecord {
        uint64_t run;
        WolEntry entry;
    };
    struct DoneRecord {
        uint64_t run;
        int sent;
    };

    void OnWaking(std::unique_ptr<WakingRecord> record);
    void OnDone(std::unique_ptr<DoneRecord> record);

    WorkerThread worker_;
    uint64_t run_ = 0;  // records of an earlier run are dropped
    bool busy_ = false;
    bool sound_ = false;
};
