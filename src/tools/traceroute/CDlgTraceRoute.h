#pragma once

#include <QHash>
#include <QStringList>
#include <memory>

#include "HubSubscriber.h"
#include "ToolPage.h"
#include "TraceRunner.h"

class HistoryCombo;
class QCheckBox;
class QComboBox;
class QComboBoxAdapter;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

// The Trace Route page: the address box with the history shared with Ping, the options,
// and the list in which traces accumulate, each framed by a start and an end row. It
// only shows; the trace belongs to its TraceRunner.
class CDlgTraceRoute : public ToolPage, public HubSubscriber {
    Q_OBJECT

  public:
    // Where a row's icon index is kept (TraceText::Icon, -1 for none).
    static constexpr int kIconRole = Qt::UserRole + 1;

    CDlgTraceRoute(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
    ~CDlgTraceRoute() override;

    // Hub event 1 (a history list changed).
    bool OnHubEvent(const HubEvent& event) override;

    // The "Tracert" button: starts a trace, or stops it while the caption is "Stop".
    void Tracert();
    void Clear();
    void Report();
    // The "Ping" button: hands the selected hop's address to the Ping page.
    void PingSelected();

    TraceRunner& Runner() { return runner_; }
    // The texts of every row, column by column, as the report reads them.
    QList<QStringList> RowTexts() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void LoadSettings();
    void StoreSettings();
    bool SaveHistory();
    void StopTrace();
    void OnProgress(int code, int hop);
    void OnStarted();
    void OnUnresolved();
    QTreeWidgetItem* AppendRow(const QStringList& texts, int icon);
    void SetIdle();
    void UpdatePingButton();
    void SizeColumns();

    TraceRunner runner_;
    QComboBox* address_ = nullptr;
    QPushButton* tracert_ = nullptr;
    QCheckBox* hostName_ = nullptr;
    QCheckBox* whois_ = nullptr;
    QCheckBox* location_ = nullptr;
    QSpinBox* timeout_ = nullptr;
    QSpinBox* maxHop_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* ping_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* report_ = nullptr;
    std::unique_ptr<QComboBoxAdapter> addressAdapter_;
    std::unique_ptr<HistoryCombo> history_;
    // The current trace's rows, so that a Clear during the trace leaves the later hops and
    // their annotations where they belong: its start row (null once ended or cleared) and
    // its hop rows by hop index.
    QTreeWidgetItem* startRow_ = nullptr;
    QHash<int, QTreeWidgetItem*> hopRows_;
    int traceNumber_ = 0;
    bool waiting_ = false;  // the wait cursor is ours
};
