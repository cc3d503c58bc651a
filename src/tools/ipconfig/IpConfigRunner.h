#pragma once

#include <QObject>
#include <memory>

#include "AdapterInfo.h"
#include "AddressChangeNotice.h"
#include "WorkerThread.h"

// The IP Config page's threads. The address-change watcher waits on the system's address
// notices and on its wake event and hands every batch of changes to the user-interface
// thread as Changed. The DHCP worker runs Release and Renew, whose DHCP client or network
// manager may take over a minute, and reports each step as it ends. Both only wait and
// post; the page does the rest.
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

    // Gives the adapter's lease back (Released follows) and, with `renew`, then asks for a
    // new one; DhcpDone follows the last step. With `disconnect` (the user agreed to it)
    // the adapter is disconnected, and connected again for a renew, instead. False, and
    // nothing done, while an earlier request runs or when no thread could be made.
    bool StartDhcp(const AdapterInfo& adapter, bool renew, bool disconnect = false);
    // From a successful StartDhcp until DhcpDone.
    bool DhcpBusy() const { return dhcpBusy_; }

  signals:
    void Changed(AddressChanges changes);
    void Released();
    // `onlyByDisconnecting`: nothing was done, as the adapter's network manager reaches
    // the lease only by disconnecting the adapter (StartDhcp with `disconnect` does that).
    void DhcpDone(bool onlyByDisconnecting);

  private:
    // Nothing can wake a waiting DHCP client, so a page that goes meanwhile abandons it.
    static constexpr int kDhcpStopGraceMs = 200;

    struct DhcpStep {
        bool done;  // else released
        bool onlyByDisconnecting;
    };

    void OnChanges(std::unique_ptr<AddressChanges> changes);
    void OnDhcpStep(std::unique_ptr<DhcpStep> step);

    WorkerThread worker_;
    WorkerThread dhcp_;
    bool dhcpBusy_ = false;
};
