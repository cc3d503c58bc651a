#pragma once

#include <optional>
#include <vector>

#include "HubSubscriber.h"
#include "RouteEditEngine.h"
#include "RouteEditRunner.h"
#include "ToolPage.h"
#include "UiServices.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The Route Edit page: the route fields, the check box "Use default interface index and
// metric", the sorted route list and its buttons. Refresh and Report work at once under
// the wait cursor; Add, Change and Remove check their fields at once and then send the
// change on the RouteEditRunner, with the wait cursor shown and the buttons disabled
// until its outcome comes back. The work is the RouteEditEngine's. The list refreshes on
// hub event 4.
class CDlgRouteEdit : public ToolPage, public HubSubscriber {
    Q_OBJECT

  public:
    CDlgRouteEdit(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
    ~CDlgRouteEdit() override;

    bool OnHubEvent(const HubEvent& event) override;

    // The buttons.
    void Refresh();
    void Remove();
    void Change();
    void Add();
    void Report();

    const RouteEditEngine& Engine() const { return engine_; }
    // A change is on its way to the routing table.
    bool Busy() const { return runner_.Busy(); }

  protected:
    void OnPageShown(bool shown) override;

  private:
    void BuildControls();
    void SetColumnWidths();
    RouteEditEngine::Fields ReadFields() const;
    void CopyRowToFields(int row);
    void Show(const RouteEditEngine::Outcome& outcome);
    void EnableIndexAndMetric();
    void SendFields(RouteEditEngine::Action action);
    void Send(const RouteEditEngine::Request& request);
    void OnSent(const RouteEditEngine::Request& request, const RouteEditEngine::Outcome& outcome);
    void EnableButtons(bool enabled);

    RouteEditEngine engine_;
    RouteEditRunner runner_;
    std::optional<WaitCursor> sending_;  // while the runner sends
    QLineEdit* destination_ = nullptr;
    QLineEdit* netmask_ = nullptr;
    QLineEdit* gateway_ = nullptr;
    QCheckBox* useDefault_ = nullptr;
    QLineEdit* interfaceIndex_ = nullptr;
    QLineEdit* metric_ = nullptr;
    QTreeWidget* list_ = nullptr;
    std::vector<QPushButton*> buttons_;  // Refresh, Remove, Change, Add, Report
};
