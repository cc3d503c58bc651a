/*
 * Finds file servers by scanning an IP range on a chosen network adapter and adds the servers the
 * user picks to the ServerGroupCache. A ScanProbe (NetbiosProbe unless one is passed in) does the
 * work. It reports each finding through Found and its end through Finished, and a one-second timer
 * polls its progress into the bar. The first showing starts a scan by itself. The Scan button then
 * starts or stops scans, and the range histories, timeout and clear-cached option are stored
 * whenever a scan starts and on OK. OK maps the selected rows back to their scan results, applies
 * them to the cache and saves it when the outcome asks.
 */
#include "CDlgScanFileServer.h"

#include <arpa/inet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AddressText.h"
#include "ColumnCaption.h"
#include "DialogPlacement.h"
#include "HistoryChanged.h"
#include "HistoryCombo.h"
#include "NetbiosProbe.h"
#include "PageMessage.h"
#include "Platform.h"
#include "ProgressRow.h"
#include "QComboBoxAdapter.h"
#include "ScanAdapter.h"
#include "ServerGroupCache.h"
#include "UiServices.h"

namespace {

enum ScanColumn { kServerName, kServerGroup, kServerIp, kServerColumns };
constexpr int kScanRowRole = Qt::UserRole;
constexpr int kScanTickMs = 1000;
constexpr int kScanDesignedWidthChars = 46;
constexpr int kScanDesignedHeight = 310;

// A row that sorts addresses as numbers and texts ignoring case, ties by name.
class ServerItem : public QTreeWidgetItem {
  public:
    // The address arrives in network byte order and is kept in host order, so that comparing it as
    // a number gives address order.
    ServerItem(const ServerScanRow& row, int index) : address_(ntohl(row.address)) {
        setText(kServerName, row.name);
        setText(kServerGroup, row.group);
        setText(kServerIp, ServerScanEngine::AddressText(row));
        setData(kServerName, kScanRowRole, index);
    }

    bool operator<(const QTreeWidgetItem& other) const override {
        // A row not yet in a tree sorts by name.
        const int column = treeWidget() ? treeWidget()->sortColumn() : kServerName;
        if (column == kServerIp) {
            return address_ < static_cast<const ServerItem&>(other).address_;
        }
        const int order = text(column).compare(other.text(column), Qt::CaseInsensitive);
        if (order != 0 || column == kServerName) {
            return order < 0;
        }
        return text(kServerName).compare(other.text(kServerName), Qt::CaseInsensitive) < 0;
    }

  private:
    uint32_t address_;  // host byte order
};

QComboBox* ScanRangeBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // NoInsert keeps typed addresses out of the drop-down; the HistoryCombo objects decide what
    // the list holds.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QPushButton* ScanButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // With auto-default off, Enter does not go to whichever button has focus, leaving Scan as the
    // only default.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CDlgScanFileServer::CDlgScanFileServer(ServerGroupCache& cache, QWidget* parent)
    : CDlgScanFileServer(cache, parent, nullptr) {}

CDlgScanFileServer::CDlgScanFileServer(ServerGroupCache& cache, QWidget* parent, std::unique_ptr<ScanProbe> probe)
    : QDialog(parent), cache_(cache), probe_(probe ? std::move(probe) : std::make_unique<NetbiosProbe>()) {
    setWindowTitle("Scan File Server");
    // Order matters here. The widgets must exist before settings load into them. FillAdapters then
    // runs last, so when a default adapter exists its derived range overwrites the range texts
    // just loaded from history.
    BuildControls();
    LoadSettings();
    FillAdapters();

    connect(scan_, &QPushButton::clicked, this, &CDlgScanFileServer::OnScan);
    connect(selectAll_, &QPushButton::clicked, this, &CDlgScanFileServer::OnSelectAll);
    connect(ok_, &QPushButton::clicked, this, &CDlgScanFileServer::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgScanFileServer::reject);
    connect(network_, &QComboBox::activated, this, &CDlgScanFileServer::OnAdapterChosen);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &CDlgScanFileServer::accept);
    connect(list_->header(), &QHeaderView::sectionClicked, this, &CDlgScanFileServer::SortBy);
    connect(probe_.get(), &ScanProbe::Found, this, &CDlgScanFileServer::OnFound);
    connect(probe_.get(), &ScanProbe::Finished, this, [this] {
        StopScan();
        percent_->setText("0%");
    });

    // For example, a 7-pixel average character gives a designed width of 322 pixels, which still
    // grows to the size hint if that is larger.
    QSize designed(fontMetrics().averageCharWidth() * kScanDesignedWidthChars, kScanDesignedHeight);
    InitPageDialog(this, designed.expandedTo(sizeHint()));
}

// Disconnecting first keeps any Found or Finished from the probe out of this half-destroyed dialog
// while End runs. The cursor is restored here because a running scan never reached StopScan.
CDlgScanFileServer::~CDlgScanFileServer() {
    probe_->disconnect(this);
    probe_->End();
    RestoreCursor();
}

void CDlgScanFileServer::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* networkRow = new QHBoxLayout;
    networkRow->addWidget(new QLabel("Network:", this));
    network_ = new QComboBox(this);
    network_->setObjectName("network");
    network_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    networkRow->addWidget(network_, 1);
    layout->addLayout(networkRow);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel("IP range:", this));
    first_ = ScanRangeBox(this, "first");
    last_ = ScanRangeBox(this, "last");
    rangeRow->addWidget(first_, 1);
    rangeRow->addWidget(new QLabel("~", this));
    rangeRow->addWidget(last_, 1);
    layout->addLayout(rangeRow);

    auto* optionRow = new QHBoxLayout;
    clearCached_ = new QCheckBox("Clear cached name", this);
    clearCached_->setObjectName("clearCached");
    optionRow->addWidget(clearCached_);
    optionRow->addStretch(1);
    optionRow->addWidget(new QLabel("Timeout (s):", this));
    timeout_ = new QSpinBox(this);
    timeout_->setObjectName("timeout");
    // Wider than the accepted range, so a value outside it is refused with the
    // dialog's message instead of being clamped without a word.
    timeout_->setRange(0, 99999);
    optionRow->addWidget(timeout_);
    layout->addLayout(optionRow);

    list_ = new QTreeWidget(this);
    list_->setObjectName("servers");
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels({"Name", "Group", "IP Address"});
    list_->header()->setSectionsClickable(true);
    // Based on the viewport width at construction, never less than 220, minus 15. At 220 that
    // gives 205 and widths of 123, 82 and 82.
    const int w = std::max(list_->viewport()->width(), 220) - 15;
    const int widths[kServerColumns] = {w * 3 / 5, w * 2 / 5, w * 2 / 5};
    SetListColumnWidths(*list_, widths);
    layout->addWidget(list_, 1);

    const ProgressRow progress = AddProgressRow(*layout, this);
    progress_ = progress.bar;
    percent_ = progress.percent;

    auto* buttons = new QHBoxLayout;
    scan_ = ScanButton("Scan", "scan", this);
    scan_->setAutoDefault(true);
    scan_->setDefault(true);
    selectAll_ = ScanButton("Select All", "selectAll", this);
    ok_ = ScanButton("OK", "ok", this);
    cancel_ = ScanButton("Cancel", "cancel", this);
    for (QPushButton* b : {scan_, selectAll_, ok_, cancel_}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    UpdateHeader();
}

void CDlgScanFileServer::LoadSettings() {
    clearCached_->setChecked(ServerScanSettings::RemoveCachedName.Get() != 0);
    // Clamped to the spin box maximum before the cast, so a large stored 32-bit value cannot turn
    // into a negative int.
    timeout_->setValue(int(std::min<uint32_t>(ServerScanSettings::Timeout.Get(), uint32_t(timeout_->maximum()))));
    firstAdapter_ = std::make_unique<QComboBoxAdapter>(*first_);
    lastAdapter_ = std::make_unique<QComboBoxAdapter>(*last_);
    firstHistory_ =
        std::make_unique<HistoryCombo>(firstAdapter_.get(), ServerScanSettings::kFirstSection,
                                       ServerScanSettings::kFirstSelection, ServerScanSettings::kHistorySize);
    lastHistory_ = std::make_unique<HistoryCombo>(lastAdapter_.get(), ServerScanSettings::kLastSection,
                                                  ServerScanSettings::kLastSelection, ServerScanSettings::kHistorySize);
    firstHistory_->Load(true, true);
    lastHistory_->Load(true, true);
}

void CDlgScanFileServer::StoreSettings() {
    ServerScanSettings::RemoveCachedName.Set(clearCached_->isChecked() ? 1 : 0);
    ServerScanSettings::Timeout.Set(uint32_t(timeout_->value()));
    // Only a history whose Save reports true gets a HistoryChanged notice.
    for (HistoryCombo* history : {firstHistory_.get(), lastHistory_.get()}) {
        if (history->Save()) {
            HistoryChanged(history->Section());
        }
    }
}

void CDlgScanFileServer::FillAdapters() {
    Error error;
    adapters_.Refresh(error);
    network_->clear();
    for (const AdapterInfo& adapter : adapters_.Adapters()) {
        QString text = QString::fromStdString(adapter.name);
        const ScanAdapter scan = ScanAdapter::Of(adapter);
        if (scan.own != 0) {
            QString address;
            FormatAddress(scan.own, address);
            text += "-" + address;
        }
        // Items go in adapter order, and the rest of the dialog relies on that: currentIndex is
        // used directly as an index into adapters_.Adapters().
        network_->addItem(text);
    }
    if (const AdapterInfo* chosen = ScanAdapter::Default(adapters_)) {
        // The pointer difference from the start of the adapter vector is the default adapter's
        // index.
        network_->setCurrentIndex(int(chosen - adapters_.Adapters().data()));
        DeriveRange();
    }
}

void CDlgScanFileServer::OnAdapterChosen() {
    const int index = network_->currentIndex();
    if (index < 0 || size_t(index) >= adapters_.Adapters().size()) {
        return;
    }
    // An adapter without an address of its own is still chosen and its range still derived; the
    // message only warns.
    if (ScanAdapter::Of(adapters_.Adapters()[size_t(index)]).own == 0) {
        PageMessage(ServerScanEngine::kNoAddress, UiServices::Icon::Error);
    }
    DeriveRange();
}

void CDlgScanFileServer::DeriveRange() {
    const int index = network_->currentIndex();
    if (index < 0 || size_t(index) >= adapters_.Adapters().size()) {
        return;
    }
    const IpRange range = ScanAdapter::Of(adapters_.Adapters()[size_t(index)]).range;
    QString text;
    // The range holds host-order numbers, while FormatAddress takes network order, hence htonl.
    FormatAddress(htonl(range.First()), text);
    first_->setEditText(text);
    FormatAddress(htonl(range.Last()), text);
    last_->setEditText(text);
}

void CDlgScanFileServer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // started_ limits the automatic scan to the first showing; later showings do not rescan.
    if (!started_) {
        started_ = true;
        OnScan();
    }
}

void CDlgScanFileServer::OnScan() {
    // The same button stops a running scan, since it reads "Stop" meanwhile.
    if (scanning_) {
        StopScan();
        return;
    }
    const int index = network_->currentIndex();
    if (index < 0 || size_t(index) >= adapters_.Adapters().size()) {
        PageMessage(ServerScanEngine::kNoAddress, UiServices::Icon::Error);
        return;
    }
    // The walk starts at the adapter's own address when the range holds it.
    IpRange range = ScanAdapter::Of(adapters_.Adapters()[size_t(index)]).range;
    if (!range.SetFromTexts(first_->currentText().trimmed(), last_->currentText().trimmed())) {
        PageMessage(ServerScanEngine::kInvalidAddress, UiServices::Icon::Error);
        return;
    }
    const int timeout = timeout_->value();
    // The spin box accepts up to 99999, so the real limits are enforced here with a message.
    if (timeout < ServerScanSettings::kMinTimeout || timeout > ServerScanSettings::kMaxTimeout) {
        PageMessage(QString("Please enter an integer between %1 and %2.")
                        .arg(ServerScanSettings::kMinTimeout)
                        .arg(ServerScanSettings::kMaxTimeout),
                    UiServices::Icon::Error);
        timeout_->setFocus();
        return;
    }

    Platform::Ui().SetWaitCursor(true);
    waitCursor_ = true;
    // OK and Cancel stay disabled during a scan; Escape still reaches reject, which stops the
    // scan.
    ok_->setEnabled(false);
    cancel_->setEnabled(false);
    progress_->setValue(0);
    shownPercent_ = 0;
    list_->clear();
    rows_.clear();
    UpdateHeader();

    ScanProbe::Request request;
    request.range = range;
    request.timeoutSeconds = timeout;
    // scanning_ must be true before Begin, because StopScan does nothing otherwise and the failure
    // path below could not undo the wait cursor and buttons.
    scanning_ = true;
    scan_->setText("Stop");
    // Settings are stored before the scan runs, so the typed range enters the history even if the
    // scan is stopped.
    StoreSettings();
    progressTimer_.start(kScanTickMs, this);
    if (!probe_->Begin(request)) {
        StopScan();  // no thread could be started
    }
}

void CDlgScanFileServer::StopScan() {
    if (!scanning_) {
        return;
    }
    scanning_ = false;
    progressTimer_.stop();
    probe_->End();
    scan_->setText("Scan");
    ok_->setEnabled(true);
    cancel_->setEnabled(true);
    RestoreCursor();
    progress_->setValue(0);
    // Selecting every row found means OK takes all of them unless the user narrows the selection.
    if (list_->topLevelItemCount() > 0) {
        list_->selectAll();
    }
}

void CDlgScanFileServer::RestoreCursor() {
    // The flag pairs each wait cursor with exactly one restore, so StopScan and the destructor can
    // both call this safely.
    if (waitCursor_) {
        waitCursor_ = false;
        Platform::Ui().SetWaitCursor(false);
    }
}

void CDlgScanFileServer::OnFound(const ScanFinding& finding) {
    const std::optional<ServerScanRow> row = ServerScanEngine::RowOf(finding);
    // Findings that RowOf turns down are dropped without a row.
    if (!row) {
        return;
    }
    rows_.push_back(*row);
    // The item keeps its index into rows_, so accept can find the scan result again however the
    // list has been sorted.
    list_->addTopLevelItem(new ServerItem(*row, int(rows_.size() - 1)));
    UpdateHeader();
}

void CDlgScanFileServer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != progressTimer_.timerId()) {
        QDialog::timerEvent(event);
        return;
    }
    // A tick that arrives after the scan stopped is ignored.
    if (scanning_) {
        ShowProgress();
    }
}

void CDlgScanFileServer::ShowProgress() {
    const int percent = probe_->Progress();
    // The bar and the label are redrawn only when the percentage changes; OnScan resets
    // shownPercent_ to 0 for each new scan.
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    ShowPercent({progress_, percent_}, percent);
}

void CDlgScanFileServer::UpdateHeader() {
    // Called after every change to the rows, so the Name caption follows the list's contents.
    SetColumnCaptionWithCount(*list_->model(), "Name", kServerName);
}

void CDlgScanFileServer::SortBy(int column) {
    // A second click on the same column flips the order; a new column always starts ascending.
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortOrder_ = Qt::AscendingOrder;
    }
    sortColumn_ = column;
    list_->sortItems(column, sortOrder_);
}

void CDlgScanFileServer::OnSelectAll() {
    list_->selectAll();
}

void CDlgScanFileServer::accept() {
    // OK and a double-click are ignored until the scan has ended.
    if (scanning_) {
        return;
    }
    std::vector<ServerScanRow> chosen;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->isSelected()) {
            chosen.push_back(rows_[size_t(item->data(kServerName, kScanRowRole).toInt())]);
        }
    }
    StoreSettings();
    const ServerScanEngine::Outcome outcome = ServerScanEngine::Apply(cache_, chosen, clearCached_->isChecked());
    if (outcome.save) {
        // A failed save is reported, but the dialog still closes as accepted with the outcome's
        // choice.
        if (const Error error = cache_.Save()) {
            ShowSystemError(error);
        }
    }
    chosen_ = outcome.chosen;
    QDialog::accept();
}

void CDlgScanFileServer::reject() {
    // Stops a running scan first, so the probe ends and the cursor comes back before the dialog
    // closes.
    StopScan();
    QDialog::reject();
}
