#pragma once

#include <optional>

#include "PortMonitorEngine.h"
#include "PortMonitorRunner.h"
#include "ToolPage.h"
#include "UiServices.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

// The Port Monitor page: the list of TCP and UDP endpoints, the auto refresh, Refresh,
// Disconnect and Report. The rows belong to its engine; the list shows them in order.
// Disconnect runs on the PortMonitorRunner, with the wait cursor shown and the button
// disabled until the outcome comes back.
class CDlgPortMonitor : public ToolPage {
    Q_OBJECT

  public:
    CDlgPortMonitor(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
    ~CDlgPortMonitor() override;

    void Refresh();
    void Disconnect();
    void Report();
    // The refresh timer's tick: a refresh, and the machine kept awake meanwhile.
    void TimerTick();

    const PortMonitorEngine& Engine() const { return engine_; }
    const QTimer& RefreshTimer() const { return *timer_; }
    // A reset is on its way.
    bool Busy() const { return runner_.Busy(); }

  protected:
    void OnPageShown(bool shown) override;

  private:
    void BuildControls();
    void SizeColumns();
    void FillList();
    void UpdateHeader();
    void UpdateDisconnect();
    void OnAutoRefreshClicked(bool checked);
    void OnDisconnected(const SocketTable::Row& row, const PortMonitorEngine::Disconnection& disconnection);

    PortMonitorEngine engine_;
    PortMonitorRunner runner_;
    std::optional<WaitCursor> disconnecting_;  // while the runner resets
    QTreeWidget* list_ = nullptr;
    QCheckBox* autoRefresh_ = nullptr;
    QLineEdit* seconds_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QPushButton* report_ = nullptr;
    QTimer* timer_ = nullptr;
    bool sized_ = false;
};
