/*
 * Runs the Trace Route page. BuildControls makes the widgets, LoadSettings fills them from the
 * saved settings and from the address history shared with Ping, and the destructor writes them
 * back. Tracert checks the boxes and hands the address and options to the TraceRunner. The
 * runner's Progress signal then drives OnProgress, which appends a start row, one row per measured
 * hop and an end row, and fills a hop's later columns. startRow_, hopRows_ and traceNumber_ tie
 * those signals to the current trace's rows, and Clear resets all three. The row texts feed the
 * HTML report, and Ping posts the selected hop's address to the hub.
 */
#include "CDlgTraceRoute.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AddressText.h"
#include "ColumnCaption.h"
#include "CommandId.h"
#include "EventHub.h"
#include "HistoryChanged.h"
#include "HistoryCombo.h"
#include "PageMessage.h"
#include "PingSettings.h"
#include "Platform.h"
#include "QComboBoxAdapter.h"
#include "Report.h"
#include "TraceRouteSettings.h"
#include "TraceText.h"
#include "UiServices.h"
#include "WriteAndOpenReport.h"

namespace {

// The row icons: a flag for the start and end rows, a disc coloured by the hop's times.
QIcon RowIcon(int index) {
    // Each icon is drawn on a transparent 16-by-16 pixmap, so no image files are needed. Any index
    // other than the start, end and silent cases gets a disc, which is green for kGoodHop, amber
    // for kFairHop and red otherwise.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        case TraceText::kStartIcon:
        case TraceText::kEndIcon:
            p.setPen(QPen(Qt::darkGray, 1.5));
            p.drawLine(QPointF(3, 2), QPointF(3, 15));
            // The pole is shared by both flags; only the colour differs, green for the start and
            // red for the end.
            p.fillRect(QRectF(4, 2, 9, 6), index == TraceText::kStartIcon ? QColor(40, 160, 60) : QColor(200, 40, 40));
            break;
        case TraceText::kSilentHop:
            p.setPen(QPen(Qt::gray, 2));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        default: {
            const QColor colour = index == TraceText::kGoodHop   ? QColor(40, 170, 60)
                                  : index == TraceText::kFairHop ? QColor(230, 180, 30)
                                                                 : QColor(220, 60, 40);
            p.setPen(colour.darker(150));
            p.setBrush(colour);
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        }
    }
    return QIcon(pixmap);
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // With a fixed horizontal policy the caption stays at its text width, and the spare room goes
    // to the stretched widgets and stretches in its row.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

}  // namespace

CDlgTraceRoute::CDlgTraceRoute(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdTraceRoute, "Trace Route", parent) {
    BuildControls();
    LoadSettings();

    // These connections are made after LoadSettings, so loading the history and checking the boxes
    // there runs none of these handlers. For that reason LoadSettings sets whois_'s enabled state
    // itself.
    connect(tracert_, &QPushButton::clicked, this, &CDlgTraceRoute::Tracert);
    connect(clear_, &QPushButton::clicked, this, &CDlgTraceRoute::Clear);
    connect(report_, &QPushButton::clicked, this, &CDlgTraceRoute::Report);
    connect(ping_, &QPushButton::clicked, this, &CDlgTraceRoute::PingSelected);
    connect(hostName_, &QCheckBox::toggled, whois_, &QCheckBox::setEnabled);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CDlgTraceRoute::UpdatePingButton);
    connect(list_, &QTreeWidget::itemChanged, this, &CDlgTraceRoute::UpdatePingButton);
    // Enter anywhere on the page ends typing: the focus goes to the button (the key goes
    // no further).
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // WidgetWithChildrenShortcut limits the shortcut to times when the focus is inside this
        // page, so Enter on other pages is left alone.
        auto* enter = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, tracert_, [this] { tracert_->setFocus(); });
    }
    connect(&runner_, &TraceRunner::Progress, this, &CDlgTraceRoute::OnProgress);
    connect(&runner_, &TraceRunner::Finished, this, &CDlgTraceRoute::SetIdle);
    connect(&runner_, &TraceRunner::Started, this, &CDlgTraceRoute::OnStarted);
    connect(&runner_, &TraceRunner::Unresolved, this, &CDlgTraceRoute::OnUnresolved);
    // This subscription is paired with the Unsubscribe in the destructor, so the hub never holds a
    // pointer to a destroyed page.
    hub.Subscribe(HubEvent::kHistoryChanged, this);
}

CDlgTraceRoute::~CDlgTraceRoute() {
    Hub().Unsubscribe(HubEvent::kHistoryChanged, this);
    // Runner signals are cut before StopTrace, so that whatever Stop emits cannot reach this page
    // while it is being torn down. SetIdle is then called directly instead.
    runner_.disconnect(this);
    StopTrace();
    // Settings are stored last, while the widgets whose values they read still exist.
    StoreSettings();
}

void CDlgTraceRoute::BuildControls() {
    QWidget* client = Client();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(Caption("Addr:", client));
    address_ = new QComboBox(client);
    address_->setObjectName("address");
    address_->setEditable(true);
    address_->setInsertPolicy(QComboBox::NoInsert);
    address_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addressRow->addWidget(address_, 1);
    tracert_ = new QPushButton("Tracert", client);
    tracert_->setObjectName("tracert");
    tracert_->setDefault(true);
    addressRow->addWidget(tracert_);
    layout->addLayout(addressRow);

    auto* checkRow = new QHBoxLayout;
    hostName_ = new QCheckBox("Host name", client);
    hostName_->setObjectName("hostName");
    whois_ = new QCheckBox("Whois", client);
    whois_->setObjectName("whois");
    location_ = new QCheckBox("Location", client);
    location_->setObjectName("location");
    checkRow->addWidget(hostName_);
    checkRow->addWidget(whois_);
    checkRow->addWidget(location_);
    checkRow->addStretch(1);
    layout->addLayout(checkRow);

    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(Caption("Timeout(s):", client));
    timeout_ = new QSpinBox(client);
    timeout_->setObjectName("timeout");
    timeout_->setRange(0, 999);  // wider than allowed: Tracert says what is
    numberRow->addWidget(timeout_);
    numberRow->addStretch(1);
    numberRow->addWidget(Caption("Max hop:", client));
    maxHop_ = new QSpinBox(client);
    maxHop_->setObjectName("maxHop");
    maxHop_->setRange(0, 999);
    numberRow->addWidget(maxHop_);
    layout->addLayout(numberRow);

    list_ = new QTreeWidget(client);
    list_->setObjectName("hops");
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The widths in SizeColumns and the indexes in TraceText's column constants follow this order.
    list_->setHeaderLabels({"Hop", "RTT(ms)", "IP", "Host Name", "Whois", "Location"});
    list_->header()->setStretchLastSection(false);
    layout->addWidget(list_, 1);

    auto* buttonRow = new QHBoxLayout;
    ping_ = new QPushButton("Ping", client);
    ping_->setObjectName("ping");
    // Ping starts disabled; UpdatePingButton enables it only when a selected row holds a pingable
    // IP.
    ping_->setEnabled(false);
    clear_ = new QPushButton("Clear", client);
    clear_->setObjectName("clear");
    report_ = new QPushButton("Report", client);
    report_->setObjectName("report");
    buttonRow->addWidget(ping_);
    buttonRow->addWidget(clear_);
    buttonRow->addWidget(report_);
    layout->addLayout(buttonRow);
}

void CDlgTraceRoute::SizeColumns() {
    // Integer fractions of the viewport's width, less 10. A viewport 610 wide gives w = 600 and
    // widths 104, 240, 214, 400, 300 and 400.
    const int w = list_->viewport()->width() - 10;
    const int widths[TraceText::kColumns] = {w / 6 + 4, 2 * w / 5, 2 * w / 6 + 14, 2 * w / 3, 2 * w / 4, 2 * w / 3};
    SetListColumnWidths(*list_, widths);
}

void CDlgTraceRoute::resizeEvent(QResizeEvent* event) {
    ToolPage::resizeEvent(event);
    // The widths are recomputed on every resize because they are fractions of the current viewport
    // width.
    SizeColumns();
}

void CDlgTraceRoute::LoadSettings() {
    // addressAdapter_ is declared before history_, so history_, which is given the adapter's raw
    // pointer, is destroyed first.
    addressAdapter_ = std::make_unique<QComboBoxAdapter>(*address_);
    history_ = std::make_unique<HistoryCombo>(addressAdapter_.get(), PingSettings::kHistorySection,
                                              TraceRouteSettings::kHistorySelection, PingSettings::kHistorySize);
    // When no history loads, the box gets the two default hosts and shows the second.
    if (!history_->Load(true, true)) {
        address_->addItem(TraceRouteSettings::TRDefaultHost1.Get());
        address_->addItem(TraceRouteSettings::TRDefaultHost2.Get());
        address_->setCurrentIndex(1);
    }
    hostName_->setChecked(TraceRouteSettings::TRHostName.Get() != 0);
    whois_->setChecked(TraceRouteSettings::TRWhois.Get() != 0);
    location_->setChecked(TraceRouteSettings::TRLocation.Get() != 0);
    // The stored values are unsigned and may exceed the box's 999. Taking the minimum as unsigned
    // before the cast to int turns a stored 5000 into 999, and a value past INT_MAX cannot wrap
    // negative.
    timeout_->setValue(int(std::min<uint32_t>(TraceRouteSettings::TRTimeout.Get(), uint32_t(timeout_->maximum()))));
    maxHop_->setValue(int(std::min<uint32_t>(TraceRouteSettings::TRHopes.Get(), uint32_t(maxHop_->maximum()))));
    // Set here because the toggled connection to whois_ does not exist yet.
    whois_->setEnabled(hostName_->isChecked());
}

void CDlgTraceRoute::StoreSettings() {
    SaveHistory();
    TraceRouteSettings::TRHostName.Set(hostName_->isChecked() ? 1 : 0);
    TraceRouteSettings::TRWhois.Set(whois_->isChecked() ? 1 : 0);
    TraceRouteSettings::TRLocation.Set(location_->isChecked() ? 1 : 0);
    TraceRouteSettings::TRTimeout.Set(uint32_t(timeout_->value()));
    TraceRouteSettings::TRHopes.Set(uint32_t(maxHop_->value()));
}

bool CDlgTraceRoute::SaveHistory() {
    return history_->Save();
}

void CDlgTraceRoute::Tracert() {
    // While a trace runs the button reads "Stop", so a press stops the trace instead of starting
    // another one.
    if (runner_.Busy()) {
        StopTrace();
        return;
    }
    // A row with empty texts and no icon separates a new trace from the earlier ones. The first
    // trace after a Clear gets no separator.
    if (list_->topLevelItemCount() > 0) {
        AppendRow({}, TraceText::kNoIcon);
    }
    // traceNumber_ counts traces since the last Clear, and FrameRow labels the start and end rows
    // with it.
    ++traceNumber_;

    const QString text = address_->currentText().trimmed();
    TraceEngine::Options options;
    options.hostName = hostName_->isChecked();
    options.whois = whois_->isChecked();
    options.location = location_->isChecked();
    for (auto [box, low, high] :
         {std::tuple{timeout_, TraceRouteSettings::kMinTimeout, TraceRouteSettings::kMaxTimeout},
          std::tuple{maxHop_, TraceRouteSettings::kMinHop, TraceRouteSettings::kMaxHop}}) {
        // The spin boxes accept 0 to 999, so the real limits come from the settings. The first box
        // out of range gets the message and the focus, and nothing starts.
        if (box->value() < low || box->value() > high) {
            PageMessage(QString("Please enter an integer between %1 and %2.").arg(low).arg(high),
                        UiServices::Icon::Warning);
            box->setFocus();
            return;
        }
    }
    options.timeoutSeconds = uint32_t(timeout_->value());
    options.maxHop = maxHop_->value();
    if (text.isEmpty()) {
        PageMessage(TraceText::kEmptyAddress, UiServices::Icon::Warning);
        return;
    }
    // waiting_ records that this page set the wait cursor, so that SetIdle restores it exactly
    // once.
    Platform::Ui().SetWaitCursor(true);
    waiting_ = true;
    tracert_->setText("Stop");
    const TraceRunner::Servers servers{TraceRouteSettings::TRWhoisServer.Get(),
                                       TraceRouteSettings::TRLocationServer.Get()};
    // When Start fails no signal will come, so SetIdle puts the caption and cursor back at once.
    // Otherwise Finished or OnUnresolved does it.
    if (!runner_.Start(text, options, servers)) {
        SetIdle();
    }
}

void CDlgTraceRoute::OnStarted() {
    // When the save succeeds, the pages sharing Ping's history section are told through
    // HistoryChanged. This page gets that event as well, and OnHubEvent reloads the list but keeps
    // the typed text.
    if (SaveHistory()) {
        HistoryChanged(PingSettings::kHistorySection);
    }
}

void CDlgTraceRoute::OnUnresolved() {
    SetIdle();
    PageMessage(TraceText::kBadAddress, UiServices::Icon::Warning);
}

void CDlgTraceRoute::StopTrace() {
    // SetIdle is called here rather than left to Finished, so the caption and cursor return at
    // once. The waiting_ check makes a later Finished harmless.
    runner_.Stop();
    SetIdle();
}

void CDlgTraceRoute::SetIdle() {
    // SetIdle can be reached from Finished, StopTrace, OnUnresolved and a failed Start, sometimes
    // more than once for one trace. The cursor is put back only on the first of these calls.
    if (waiting_) {
        Platform::Ui().SetWaitCursor(false);
        waiting_ = false;
    }
    tracert_->setText("Tracert");
}

QTreeWidgetItem* CDlgTraceRoute::AppendRow(const QStringList& texts, int icon) {
    auto* item = new QTreeWidgetItem(texts);
    // The icon index is stored even for kNoIcon, so each row's kind can be read back from its
    // data. Only rows with an icon get a pixmap.
    item->setData(0, kIconRole, icon);
    if (icon != TraceText::kNoIcon) {
        item->setIcon(0, RowIcon(icon));
    }
    list_->addTopLevelItem(item);
    // Scrolling keeps the newest row in view while a trace runs.
    list_->scrollToItem(item);
    return item;
}

void CDlgTraceRoute::OnProgress(int code, int hop) {
    const TraceEngine* engine = runner_.Engine();
    // value() gives null for a hop that has no row, for example after a Clear. The three
    // annotation cases then skip the update.
    QTreeWidgetItem* row = hopRows_.value(hop);
    switch (code) {
        case TraceEngine::kTraceStarted:
            // A new trace drops the old hop map, so annotations that arrive late cannot land in an
            // earlier trace's rows.
            hopRows_.clear();
            startRow_ =
                AppendRow(TraceText::FrameRow(traceNumber_, QDateTime::currentDateTime()), TraceText::kStartIcon);
            break;
        case TraceEngine::kTraceEnded:
            // Not after a Clear that took the start row: an end row alone would pair with
            // the next trace's start row in the report.
            if (startRow_ != nullptr) {
                AppendRow(TraceText::FrameRow(traceNumber_, QDateTime::currentDateTime()), TraceText::kEndIcon);
                startRow_ = nullptr;
            }
            break;
        case TraceEngine::kIcmpRefused:
            // Deleting the item also takes it out of the list. With startRow_ null, kTraceEnded
            // adds no end row, and after a Clear the pointer is already null, so the delete does
            // nothing.
            delete startRow_;
            startRow_ = nullptr;
            break;
        case TraceEngine::kHopMeasured: {
            const TraceHop& h = engine->Hop(hop);
            // Hop indexes start at 0 but are shown from 1, so index 0 shows "1".
            QStringList texts = {QString::number(hop + 1), TraceText::RttText(h), TraceText::IpText(h)};
            hopRows_.insert(hop, AppendRow(texts, TraceText::HopIcon(h)));
            break;
        }
        case TraceEngine::kHostNameReady:
            if (row != nullptr) {
                row->setText(TraceText::kHostNameColumn, TraceText::HostNameText(engine->Hop(hop)));
            }
            break;
        case TraceEngine::kWhoisReady:
            if (row != nullptr) {
                row->setText(TraceText::kWhoisColumn, engine->Hop(hop).whois);
            }
            break;
        case TraceEngine::kLocationReady:
            if (row != nullptr) {
                row->setText(TraceText::kLocationColumn, engine->Hop(hop).location);
            }
            break;
        default:
            break;  // kWorkerFinished: Finished follows the last
    }
}

void CDlgTraceRoute::UpdatePingButton() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // Enabled only when a row is selected and its IP column passes PingableIpText.
    ping_->setEnabled(!selected.isEmpty() && TraceText::PingableIpText(selected[0]->text(TraceText::kIpColumn)));
}

void CDlgTraceRoute::PingSelected() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty() || !TraceText::PingableIpText(selected[0]->text(TraceText::kIpColumn))) {
        return;
    }
    // A hop that no probe reached shows a status text here, which names no address: it
    // is not pinged (the conversion would give the broadcast address).
    const QString text = selected[0]->text(TraceText::kIpColumn);
    if (!IsDottedQuad(text)) {
        return;
    }
    Hub().Post(HubEvent::kPingAddress, ParseAddress(text));
}

void CDlgTraceRoute::Clear() {
    // A Clear during a trace nulls startRow_, so no end row follows, and empties hopRows_, so
    // annotations for hops already shown are dropped while later hops add fresh rows. traceNumber_
    // restarts, so the next trace is number 1.
    list_->clear();
    startRow_ = nullptr;
    hopRows_.clear();
    traceNumber_ = 0;
    // Called directly so that Ping reflects the now empty list.
    UpdatePingButton();
}

QList<QStringList> CDlgTraceRoute::RowTexts() const {
    QList<QStringList> rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QStringList texts;
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        // Every row is read across all columns, so separator and frame rows give empty texts where
        // they have none.
        for (int c = 0; c < TraceText::kColumns; ++c) {
            texts.append(item->text(c));
        }
        rows.append(texts);
    }
    return rows;
}

void CDlgTraceRoute::Report() {
    const QList<QStringList> rows = RowTexts();
    // The texts are taken from the list when the button is pressed, and the callback builds the
    // page from that list.
    WriteAndOpenReport(TraceText::kReportFile, [&rows](QString& html) {
        ReportBegin(html, TraceText::kReportTitle);
        TraceText::ReportBody(html, rows);
        ReportEnd(html);
    });
}

bool CDlgTraceRoute::OnHubEvent(const HubEvent& event) {
    // Only a change to Ping's history section concerns this page; any other event gets false.
    if (event.type == HubEvent::kHistoryChanged && event.text == PingSettings::kHistorySection) {
        const QString typed = address_->currentText();
        history_->Load(false, false);
        // Load would replace what is in the edit field, so the typed text is put back and a save
        // from another page does not wipe an address being typed.
        address_->setEditText(typed);
        return true;
    }
    return false;
}
