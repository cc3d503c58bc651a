#include "CDlgPing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include "AddressText.h"
#include "CommandId.h"
#include "DialogScroller.h"
#include "EventHub.h"
#include "HistoryChanged.h"
#include "HistoryCombo.h"
#include "PageMessage.h"
#include "PingSettings.h"
#include "PingText.h"
#include "Platform.h"
#include "QComboBoxAdapter.h"
#include "SharedOptions.h"
#include "ToolPageTable.h"
#include "UiServices.h"

namespace {

QLineEdit* ResultBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setObjectName(name);
    return box;
}

// A caption that keeps its full text on a narrow screen; the boxes beside it give way.
QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

// A counter label, under the ones already in its group.
QLabel* Counter(QGroupBox* group, const QString& text, const char* name) {
    auto* label = new QLabel(text, group);
    label->setObjectName(name);
    group->layout()->addWidget(label);
    return label;
}

}  // namespace

CDlgPing::CDlgPing(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdPing, "Ping", parent) {
    BuildControls();
    LoadSettings();
    Scroller().SetDesignedHeight(DialogScroller::kMinDesignedHeight);

    connect(ping_, &QPushButton::clicked, this, &CDlgPing::StartPing);
    // Enter anywhere on the page ends typing: the focus goes to the button (the key goes
    // no further, so the address box never takes it).
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, ping_, [this] { ping_->setFocus(); });
    }
    connect(address_, &QComboBox::editTextChanged, this, [this] {
        if (!runner_.Busy()) {
            ping_->setText("Ping");
        }
    });
    connect(resolve_, &QCheckBox::toggled, this, [this](bool on) {
        name_->setEnabled(on);
        mac_->setEnabled(on);
        vendor_->setEnabled(on);
        ClearResultBoxes();
    });
    connect(countRadio_, &QRadioButton::toggled, this, [this](bool count) {
        count_->setEnabled(count && !runner_.Busy());
        runner_.Engine().SetLoop(!count);
    });
    connect(&runner_, &PingRunner::Resolved, this, &CDlgPing::OnResolved);
    connect(&runner_, &PingRunner::Changed, this, &CDlgPing::ShowCounters);
    connect(&runner_, &PingRunner::Stopped, this, &CDlgPing::OnStopped);
    hub.Subscribe(HubEvent::kHistoryChanged, this);
    hub.Subscribe(HubEvent::kPingAddress, this);
}

CDlgPing::~CDlgPing() {
    Hub().Unsubscribe(HubEvent::kHistoryChanged, this);
    Hub().Unsubscribe(HubEvent::kPingAddress, this);
    runner_.disconnect(this);
    StoreSettings();
}

void CDlgPing::BuildControls() {
    QWidget* client = Client();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(4, 4, 4, 4);  // every pixel counts on a 240-pixel screen

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(Caption("Addr:", client));
    address_ = new QComboBox(client);
    address_->setObjectName("address");
    address_->setEditable(true);
    address_->setInsertPolicy(QComboBox::NoInsert);
    address_->lineEdit()->setMaxLength(kMaxAddressLength);
    address_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addressRow->addWidget(address_, 1);
    ping_ = new QPushButton("Ping", client);
    ping_->setObjectName("ping");
    ping_->setDefault(true);
    addressRow->addWidget(ping_);
    layout->addLayout(addressRow);

    auto* resultRow = new QHBoxLayout;
    resolve_ = new QCheckBox(client);
    resolve_->setObjectName("resolve");
    resultRow->addWidget(resolve_);
    name_ = ResultBox(client, "name");
    mac_ = ResultBox(client, "mac");
    vendor_ = ResultBox(client, "vendor");
    resultRow->addWidget(name_, 3);
    resultRow->addWidget(mac_, 3);
    resultRow->addWidget(vendor_, 2);
    layout->addLayout(resultRow);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(3);
    sizeRow->addWidget(Caption("Size:", client));
    size_ = new QComboBox(client);
    size_->setObjectName("size");
    for (int i = 0; i < PingEngine::kSizeCount; ++i) {
        size_->addItem(QString::asprintf("%d bytes", PingEngine::SizeOf(i)));
    }
    sizeRow->addWidget(size_);
    sizeRow->addStretch(1);
    sizeRow->addWidget(Caption("Timeout(s):", client));
    timeout_ = new QSpinBox(client);
    timeout_->setObjectName("timeout");
    timeout_->setRange(0, 99);
    sizeRow->addWidget(timeout_);
    layout->addLayout(sizeRow);

    auto* modeRow = new QHBoxLayout;
    countRadio_ = new QRadioButton("Count:", client);
    countRadio_->setObjectName("countMode");
    count_ = new QSpinBox(client);
    count_->setObjectName("count");
    count_->setRange(0, 999999);
    loopRadio_ = new QRadioButton("Loop", client);
    loopRadio_->setObjectName("loopMode");
    modeRow->addWidget(countRadio_);
    modeRow->addWidget(count_);
    modeRow->addStretch(1);
    modeRow->addWidget(loopRadio_);
    layout->addLayout(modeRow);

    auto* countersRow = new QHBoxLayout;
    auto* packets = new QGroupBox("Packets", client);
    packets->setLayout(new QVBoxLayout);
    const PingLabels none;
    tx_ = Counter(packets, PingText::TxText(none), "tx");
    rx_ = Counter(packets, PingText::RxText(none), "rx");
    lost_ = Counter(packets, PingText::LostText(none), "lost");
    auto* times = new QGroupBox("Round trip time (ms)", client);
    times->setLayout(new QVBoxLayout);
    min_ = Counter(times, PingText::MinText(none), "min");
    max_ = Counter(times, PingText::MaxText(none), "max");
    avg_ = Counter(times, PingText::AvgText(none), "avg");
    countersRow->addWidget(packets);
    countersRow->addWidget(times);
    layout->addLayout(countersRow);

    output_ = new QPlainTextEdit(client);
    output_->setObjectName("output");
    output_->setReadOnly(true);
    output_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(output_, 1);
}

void CDlgPing::LoadSettings() {
    const uint32_t sizeIndex = SharedOptions::PingSizeSelIndex.Get();
    size_->setCurrentIndex(sizeIndex < uint32_t(PingEngine::kSizeCount) ? int(sizeIndex) : 0);

    addressAdapter_ = std::make_unique<QComboBoxAdapter>(*address_);
    history_ = std::make_unique<HistoryCombo>(addressAdapter_.get(), PingSettings::kHistorySection,
                                              PingSettings::kHistorySelection, PingSettings::kHistorySize);
    if (!history_->Load(true, true)) {
        address_->addItem(PingSettings::PingDefaultHost1.Get());
        address_->addItem(PingSettings::PingDefaultHost2.Get());
        address_->setCurrentIndex(1);
    }

    resolve_->setChecked(PingSettings::PingCheckMac.Get() != 0);
    const bool loop = PingSettings::PingNoLoop.Get() == PingSettings::kLoopRadioId;
    (loop ? loopRadio_ : countRadio_)->setChecked(true);
    count_->setValue(int(std::min<uint32_t>(PingSettings::PingCount.Get(), uint32_t(count_->maximum()))));
    timeout_->setValue(int(std::min<uint32_t>(PingSettings::PingTimeout.Get(), uint32_t(timeout_->maximum()))));
    count_->setEnabled(!loop);
    name_->setEnabled(resolve_->isChecked());
    mac_->setEnabled(resolve_->isChecked());
    vendor_->setEnabled(resolve_->isChecked());
}

void CDlgPing::StoreSettings() {
    history_->Save();
    PingSettings::PingCheckMac.Set(resolve_->isChecked() ? 1 : 0);
    SharedOptions::PingSizeSelIndex.Set(uint32_t(size_->currentIndex()));
    PingSettings::PingNoLoop.Set(CountMode() ? PingSettings::kCountRadioId : PingSettings::kLoopRadioId);
    PingSettings::PingCount.Set(uint32_t(count_->value()));
    PingSettings::PingTimeout.Set(uint32_t(timeout_->value()));
}

bool CDlgPing::CountMode() const {
    return !loopRadio_->isChecked();
}

void CDlgPing::StartPing() {
    if (runner_.Busy()) {
        StopPing();
        return;
    }
    ClearResultBoxes();
    const QString host = address_->currentText().trimmed();
    if (host.isEmpty()) {
        PageMessage(PingText::kEnterHost, UiServices::Icon::Information);
        return;
    }
    PingEngine::Options options;
    options.sizeIndex = size_->currentIndex();
    options.timeoutSeconds = uint32_t(timeout_->value());
    options.count = uint32_t(count_->value());
    options.loop = !CountMode();
    // The look-ups take up to a few seconds on the runner's worker; meanwhile the page
    // waits as it would for a blocking call, only without freezing.
    ping_->setEnabled(false);
    Platform::Ui().SetWaitCursor(true);
    runner_.StartPing(host, resolve_->isChecked(), options);
}

void CDlgPing::OnResolved(const PingTarget& target) {
    Platform::Ui().SetWaitCursor(false);
    ping_->setEnabled(true);
    name_->setText(target.nameText);
    mac_->setText(target.macText);
    vendor_->setText(target.vendorText);
    if (target.outcome == PingTarget::Outcome::EmptyAddress) {
        PageMessage(PingText::kEnterHost, UiServices::Icon::Information);
        return;
    }
    if (target.outcome == PingTarget::Outcome::CannotResolve) {
        PageMessage(PingText::kCannotResolve, UiServices::Icon::Error);
        return;
    }
    ping_->setText("Stop");
    SetInputsEnabled(false);
    if (history_->Save()) {
        HistoryChanged(PingSettings::kHistorySection);
    }
}

void CDlgPing::ShowCounters() {
    const PingEngine& e = runner_.Engine();
    tx_->setText(PingText::TxText(e.shown));
    rx_->setText(PingText::RxText(e.shown));
    lost_->setText(PingText::LostText(e.shown));
    min_->setText(PingText::MinText(e.shown));
    max_->setText(PingText::MaxText(e.shown));
    avg_->setText(PingText::AvgText(e.shown));
    QString shown = e.Output();
    shown.replace("\r\n", "\n");
    if (shown.endsWith('\n')) {
        shown.chop(1);  // the box shows lines, not an empty one after the last
    }
    if (output_->toPlainText() != shown) {
        output_->setPlainText(shown);
        output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
    }
}

void CDlgPing::StopPing() {
    runner_.StopPing();
}

void CDlgPing::OnStopped() {
    if (!ping_->isEnabled()) {
        Platform::Ui().SetWaitCursor(false);  // stopped while still looking the host up
    }
    ping_->setEnabled(true);
    ping_->setText("Ping");
    SetInputsEnabled(true);
    if (runner_.Engine().IcmpRefused()) {
        PageMessage(PingText::kIcmpRefused, UiServices::Icon::Error);
    }
}

void CDlgPing::SetInputsEnabled(bool enabled) {
    address_->setEnabled(enabled);
    size_->setEnabled(enabled);
    timeout_->setEnabled(enabled);
    count_->setEnabled(enabled && CountMode());
    loopRadio_->setEnabled(enabled);
}

void CDlgPing::ClearResultBoxes() {
    name_->clear();
    mac_->clear();
    vendor_->clear();
}

void CDlgPing::PingAddress(uint32_t address) {
    Table().ShowPageByCommand(kCmdPing);
    if (runner_.Busy()) {
        StopPing();
    }
    QString text;
    FormatAddress(address, text);
    address_->setEditText(text);
    StartPing();
}

void CDlgPing::ReloadHistory(const QString& section) {
    if (section == PingSettings::kHistorySection) {
        const QString typed = address_->currentText();
        history_->Load(false, false);
        address_->setEditText(typed);
    }
}

bool CDlgPing::OnHubEvent(const HubEvent& event) {
    switch (event.type) {
        case HubEvent::kHistoryChanged:
            ReloadHistory(event.text);
            return true;
        case HubEvent::kPingAddress:
            PingAddress(uint32_t(event.param));
            return true;
        default:
            return false;
    }
}
