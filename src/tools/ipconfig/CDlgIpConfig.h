#pragma once

#include <QString>
#include <QTimer>

#include "AddressChangeNotice.h"
#include "IpConfigEngine.h"
#include "IpConfigRunner.h"
#include "ToolPage.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The IP Config page: one adapter's settings at a time, DHCP release and renew, the
// desktop's network settings and the IP report. It keeps itself current through its
// address-change watcher (IpConfigRunner).
class CDlgIpConfig : public ToolPage {
    Q_OBJECT

  public:
    CDlgIpConfig(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
    ~CDlgIpConfig() override;

    // "R": reads the adapters anew, keeping the selected one selected.
    void Refresh();
    // The buttons.
    void Release();
    void Renew();
    void OpenNetworkSettings();
    void WriteReport();

    // The renew wait: the wait cursor and a one-second tick until the IP address box
    // shows an address, the 22nd tick or a stop. Starting it while it runs counts anew.
    // Renew starts it as it sends the request; while the request runs the box still
    // shows the address from before it, so only the ticks can end the wait then.
    void StartRenewWait();
    void StopRenewWait();
    bool RenewWaiting() const { return renewTimer_.isActive(); }
    // Tests shorten the tick; the page keeps one second.
    void SetRenewTickInterval(int ms) { renewTimer_.setInterval(ms); }

    IpConfigRunner& Runner() { return runner_; }

  private:
    void BuildControls();
    // Fills the adapter box and selects the adapter named `select`, else the first one.
    void FillBox(const QString& select);
    void ShowAdapter(int index);
    void ClearFields();
    const AdapterInfo* Selected() const;
    void OnRenewTick();
    void OnAddressChanges(AddressChanges changes);
    // Release and Renew run on the runner: meanwhile their buttons wait. With
    // `disconnect` the user has agreed to disconnect the adapter for its lease.
    bool StartDhcp(bool renew, bool disconnect = false);
    void OnDhcpDone(bool onlyByDisconnecting);
    // One wait cursor while a DHCP request runs or the renew wait waits.
    void ShowWaitCursor();

    IpConfigEngine engine_;
    IpConfigRunner runner_;
    QTimer renewTimer_;
    int renewTicks_ = 0;
    // The adapter and kind of the request on the runner, for the question that may follow.
    QString dhcpAdapter_;
    bool dhcpRenew_ = false;
    bool waitCursor_ = false;
    // The IP address box holds an IPv4 address (what the renew wait waits for; the IPv6
    // addresses below them stay while the lease is gone).
    bool hasIpv4Address_ = false;
    QComboBox* adapter_ = nullptr;
    QLineEdit* mac_ = nullptr;
    QLineEdit* vendor_ = nullptr;
    QPlainTextEdit* addresses_ = nullptr;
    QPlainTextEdit* gateways_ = nullptr;
    QPlainTextEdit* dns_ = nullptr;
    QLineEdit* dhcp_ = nullptr;
    QLineEdit* winsPrimary_ = nullptr;
    QLineEdit* winsSecondary_ = nullptr;
    QLineEdit* subnetMask_ = nullptr;
    QPushButton* renew_ = nullptr;
    QPushButton* release_ = nullptr;
};
