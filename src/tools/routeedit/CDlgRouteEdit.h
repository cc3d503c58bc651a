#pragma once

#include "HubSubscriber.h"
#include "RouteEditEngine.h"
#include "ToolPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The Route Edit page: the route fields, the check box "Use default interface index and
// metric", the sorted route list and its buttons. Every button works at once under the
// wait cursor; the work is the RouteEditEngine's. The list refreshes on hub event 4.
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

  protected:
    void OnPageShown(bool shown) override;

  private:
    void BuildControls();
    void SetColumnWidths();
    RouteEditEngine::Fields ReadFields() const;
    void CopyRowToFields(int row);
    void Show(const RouteEditEngine::Outcome& outcome);
    void EnableIndexAndMetric();

    RouteEditEngine engine_;
    QLineEdit* destination_ = nullptr;
    QLineEdit* netmask_ = nullptr;
    QLineEdit* gateway_ = nullptr;
    QCheckBox* useDefault_ = nullptr;
    QLineEdit* interfaceIndex_ = nullptr;
    QLineEdit* metric_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* refresh_ = nullptr;
};
