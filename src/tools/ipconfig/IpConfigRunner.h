#pragma once

#include <QObject>
#include <memory>

#include "AddressChangeNotice.h"
#include "WorkerThread.h"

// The IP Config page's address-change watcher: one worker thread that waits on the
// system's address notices and on its wake event, and hands every batch of changes to
// the user-interface thread as Changed. It only waits and posts; the page does the rest.
class IpConfigRunner : public QObject {
    Q_OBJECT

  public:
    // How long a stop waits for the thread before abandoning it.
    static constexpr int kStopGraceMs = 5000;

    explicit IpConfigRunner(QObject* parent = nullptr);
    ~IpConfigRunner() override;

    // False when the system gives no address notices: the page then works without
    // automatic refresh.
    bool StartWatcher();
    void StopWatcher();
    bool Watching() const { return worker_.IsRunning(); }

  signals:
    void Changed(AddressChanges changes);

  private:
    void OnChanges(std::unique_ptr<AddressChanges> changes);

    WorkerThread worker_;
};
