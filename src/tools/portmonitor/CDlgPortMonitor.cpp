/*
 * Runs the Port Monitor page. Refresh has the engine read the socket tables again, and FillList
 * rebuilds the list from the engine's rows in the same order, so list row i always stands for
 * Rows()[i]. Disconnect and UpdateDisconnect depend on that index. A reset is handed to the
 * runner, and its Done signal comes back to OnDisconnected, which removes the row by value from
 * both the engine and the list. The refresh interval is loaded from PMAutoRefrshTime when the page
 * is built and saved back when it is destroyed.
 */
#include "CDlgPortMonitor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>

#include "ColumnCaption.h"
#include "CommandId.h"
#include "PageMessage.h"
#include "Platform.h"
#include "PortMonitorSettings.h"
#include "PortMonitorText.h"
#include "Shell.h"
#include "UiServices.h"
#include "WriteAndOpenReport.h"

CDlgPortMonitor::CDlgPortMonitor(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdPortMonitor, "Port Monitor", parent), timer_(new QTimer(this)) {
    BuildControls();
    // The interval field stays disabled until the auto-refresh box is checked with a valid value.
    seconds_->setEnabled(false);
    seconds_->setText(QString::number(PortMonitorSettings::PMAutoRefrshTime.Get()));
    // The viewport has no real size yet at this point; OnPageShown sizes the columns again the
    // first time the page is shown.
    SizeColumns();

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CDlgPortMonitor::UpdateDisconnect);
    connect(autoRefresh_, &QCheckBox::clicked, this, &CDlgPortMonitor::OnAutoRefreshClicked);
    connect(refresh_, &QPushButton::clicked, this, &CDlgPortMonitor::Refresh);
    connect(disconnect_, &QPushButton::clicked, this, &CDlgPortMonitor::Disconnect);
    connect(report_, &QPushButton::clicked, this, &CDlgPortMonitor::Report);
    connect(timer_, &QTimer::timeout, this, &CDlgPortMonitor::TimerTick);
    connect(&runner_, &PortMonitorRunner::Done, this, &CDlgPortMonitor::OnDisconnected);
}

CDlgPortMonitor::~CDlgPortMonitor() {
    bool ok = false;
    // An empty field fails the parse and leaves the stored setting alone. Any other digits up to
    // seven of them are saved as typed, even when they fall outside kMinSeconds..kMaxSeconds.
    const uint seconds = seconds_->text().toUInt(&ok);
    if (ok) {
        PortMonitorSettings::PMAutoRefrshTime.Set(seconds);
    }
}

void CDlgPortMonitor::BuildControls() {
    QWidget* client = Client();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(4, 4, 4, 4);

    list_ = new QTreeWidget(client);
    list_->setObjectName("list");
    list_->setColumnCount(PortMonitorText::kColumnCount);
    list_->setHeaderLabels(QStringList(std::begin(PortMonitorText::kHeaders), std::end(PortMonitorText::kHeaders)));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);  // 20,000 rows lay out without measuring each
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->header()->setStretchLastSection(false);
    layout->addWidget(list_, 1);

    auto* refreshRow = new QHBoxLayout;
    autoRefresh_ = new QCheckBox("Refresh every (second):", client);
    autoRefresh_->setObjectName("autoRefresh");
    seconds_ = new QLineEdit(client);
    seconds_->setObjectName("seconds");
    // Allows at most seven digits, so up to 9999999. The real range check happens only when auto
    // refresh is switched on.
    seconds_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,7}"), seconds_));
    seconds_->setMaximumWidth(seconds_->fontMetrics().horizontalAdvance("00000000") + 12);
    refreshRow->addWidget(autoRefresh_);
    refreshRow->addWidget(seconds_);
    refreshRow->addStretch(1);
    layout->addLayout(refreshRow);

    auto* buttons = new QHBoxLayout;
    refresh_ = new QPushButton("Refresh", client);
    refresh_->setObjectName("refresh");
    disconnect_ = new QPushButton("Disconnect", client);
    disconnect_->setObjectName("disconnect");
    disconnect_->setEnabled(false);
    report_ = new QPushButton("Report", client);
    report_->setObjectName("report");
    buttons->addWidget(refresh_);
    buttons->addWidget(disconnect_);
    buttons->addWidget(report_);
    layout->addLayout(buttons);
}

void CDlgPortMonitor::SizeColumns() {
    const int w = list_->viewport()->width() - 10;
    // For a viewport 610 pixels wide, w is 600 and the widths are 200, 213, 400, 213, 400 and 240.
    const int widths[PortMonitorText::kColumnCount] = {w / 3, w / 3 + 13, 2 * w / 3, w / 3 + 13, 2 * w / 3, 2 * w / 5};
    SetListColumnWidths(*list_, widths);
}

void CDlgPortMonitor::OnPageShown(bool shown) {
    if (!shown) {
        return;
    }
    // Before the page was first shown its list had no real width to share out.
    if (!sized_) {
        sized_ = true;
        SizeColumns();
    }
    // Reads the tables only when the list is empty: on the first showing, or after a refresh that
    // found no endpoints.
    if (list_->topLevelItemCount() == 0) {
        Refresh();
    }
}

void CDlgPortMonitor::Refresh() {
    WaitCursor wait(Platform::Ui());
    engine_.Refresh();
    FillList();
}

void CDlgPortMonitor::FillList() {
    // clear() deletes the old items, and with them any selection, before the new rows go in.
    list_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(engine_.Rows().size()));
    for (const SocketTable::Row& row : engine_.Rows()) {
        const PortMonitorText::Columns columns = PortMonitorText::ColumnsOf(row);
        items.append(new QTreeWidgetItem(QStringList(columns.begin(), columns.end())));
    }
    // All at once: one insertion, not a sorted insert per row.
    list_->addTopLevelItems(items);
    UpdateHeader();
    UpdateDisconnect();
}

void CDlgPortMonitor::UpdateHeader() {
    list_->headerItem()->setText(0, PortMonitorText::ProtocolHeader(size_t(list_->topLevelItemCount())));
}

void CDlgPortMonitor::UpdateDisconnect() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    const int index = selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
    // The engine's row is looked up by the list index. This works only because FillList and
    // OnDisconnected keep the two in the same order.
    disconnect_->setEnabled(!runner_.Busy() && index >= 0 &&
                            PortMonitorEngine::CanDisconnect(engine_.Rows()[size_t(index)]));
}

void CDlgPortMonitor::OnAutoRefreshClicked(bool checked) {
    if (!checked) {
        seconds_->setEnabled(false);
        timer_->stop();
        return;
    }
    bool ok = false;
    const int seconds = seconds_->text().toInt(&ok);
    // The value is taken once, when the box is checked. Editing the field later does not change
    // the running timer until the box is checked again.
    if (!ok || seconds < PortMonitorSettings::kMinSeconds || seconds > PortMonitorSettings::kMaxSeconds) {
        // A rejected value unchecks the box, but the field stays enabled and selected so it can be
        // corrected.
        autoRefresh_->setChecked(false);
        PageMessage(QString("Please enter an integer between %1 and %2.")
                        .arg(PortMonitorSettings::kMinSeconds)
                        .arg(PortMonitorSettings::kMaxSeconds),
                    UiServices::Icon::Warning);
        seconds_->setEnabled(true);
        seconds_->setFocus();
        seconds_->selectAll();
        return;
    }
    seconds_->setEnabled(true);
    // The largest allowed value, 2147483, gives 2147483000 ms, which still fits in the timer's int
    // interval.
    timer_->start(seconds * 1000);
}

void CDlgPortMonitor::TimerTick() {
    Refresh();
    // Refused (no inhibitor service, no right to it), the machine may sleep; the page
    // refreshes on its own all the same.
    static_cast<void>(Platform::Desktop().KeepAwake());
}

void CDlgPortMonitor::Disconnect() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (runner_.Busy() || selected.isEmpty()) {
        return;
    }
    const int index = list_->indexOfTopLevelItem(selected.front());
    // The runner returns false when a reset is already running or no worker thread could start.
    // Either way the user sees the text for EAGAIN.
    if (!runner_.Disconnect(engine_.Rows()[size_t(index)])) {
        PageMessage(PortMonitorText::CloseFailedMessage(Error::System(EAGAIN)), UiServices::Icon::Error);
        return;
    }
    // The wait cursor lasts until OnDisconnected resets this optional. UpdateDisconnect then
    // disables the button, because Busy() is now true.
    disconnecting_.emplace(Platform::Ui());
    UpdateDisconnect();
}

void CDlgPortMonitor::OnDisconnected(const SocketTable::Row& row,
                                     const PortMonitorEngine::Disconnection& disconnection) {
    // The runner is no longer busy at this point, so the button is checked again at the end.
    disconnecting_.reset();
    switch (disconnection.result) {
        case PortMonitorEngine::DisconnectResult::Done:
            // Found again by its value: a refresh meanwhile may have moved it, or taken it.
            if (const std::optional<size_t> index = engine_.RemoveRow(row)) {
                // The index RemoveRow returns is the row's position before it was erased, which is
                // also its position in the list. Deleting that item keeps the list and the rows
                // aligned.
                delete list_->takeTopLevelItem(int(*index));
                UpdateHeader();
            }
            break;
        case PortMonitorEngine::DisconnectResult::NotConnected:
            PageMessage(PortMonitorText::kNotConnected, UiServices::Icon::Error);
            break;
        case PortMonitorEngine::DisconnectResult::Refused:
            PageMessage(PortMonitorText::CloseFailedMessage(disconnection.error), UiServices::Icon::Error);
            break;
    }
    UpdateDisconnect();
}

void CDlgPortMonitor::Report() {
    // The report is built from the rows of the last refresh, not from a new read.
    WriteAndOpenReport(PortMonitorText::kReportFile,
                       [this](QString& text) { PortMonitorText::AppendReport(text, engine_.Rows()); });
}
