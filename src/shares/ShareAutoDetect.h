#pragma once

#include <QObject>
#include <vector>

#include "ResumeNotice.h"
#include "ShareList.h"
#include "ShareRunner.h"

// Automatic mode in the window: each tick of the main window's timer makes one step of
// the share list, and the redirector calls of the step run on a runner, so the window
// never waits for a server. No step is made while the calls of the last one are under
// way: their outcome decides what the next step finds.
class ShareAutoDetect : public QObject {
    Q_OBJECT

  public:
    explicit ShareAutoDetect(ShareList& list, QObject* parent = nullptr);

    // One step with automatic mode `on` or off.
    void Tick(bool on);
    bool Busy() const { return runner_.Busy(); }

  signals:
    // An entry's status changed.
    void Changed();

  private:
    void OnDone(const std::vector<ShareRunner::Call>& calls, const std::vector<Error>& results);

    ShareList& list_;
    ShareRunner runner_;
    ResumeNotice resume_;
    std::vector<ShareList::AutoCall> calls_;
};
