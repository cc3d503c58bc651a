#include "CDlgScanIp.h"

#include <arpa/inet.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AdapterFields.h"
#include "AddressText.h"
#include "ColumnCaption.h"
#include "CommandId.h"
#include "DialogScroller.h"
#include "EventHub.h"
#include "HistoryChanged.h"
#include "HistoryCombo.h"
#include "PageMessage.h"
#include "Platform.h"
#include "PlatformInfo.h"
#include "ProgramFolder.h"
#include "ProgressRow.h"
#include "QComboBoxAdapter.h"
#include "ScanAdapter.h"
#include "ScanIpSettings.h"
#include "ScanIpText.h"
#include "TextOut.h"
#include "UiServices.h"
#include "WolList.h"
#include "WriteAndOpenReport.h"

namespace {

constexpr int kHostRole = Qt::UserRole;
// Wake on LAN entries made from the list: UDP port 4, sent to the subnet's broadcast.
constexpr int kWolPort = 4;

// A row that sorts by the host's raw values: addresses as numbers, open ports by count.
class HostItem : public QTreeWidgetItem {
  public:
    HostItem(const ScanIpEngine& engine, int index) : engine_(engine) { setData(0, kHostRole, index); }

    bool operator<(const QTreeWidgetItem& other) const override {
        const ScanHost& a = engine_.Host(data(0, kHostRole).toInt());
        const ScanHost& b = engine_.Host(other.data(0, kHostRole).toInt());
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        switch (column) {
            case ScanIpText::kIpAddress:
                return ntohl(a.address) < ntohl(b.address);
            case ScanIpText::kTcpOpen:
                return a.ports.size() < b.ports.size();
            default:
                return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
        }
    }

  private:
    const ScanIpEngine& engine_;
};

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

QComboBox* EditableCombo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

CDlgScanIp::CDlgScanIp(ToolPageTable& table, EventHub& hub, QWidget* parent, WolList* wol)
    : ToolPage(table, hub, kCmdScanIp, "IP Scan", parent), wol_(wol ? wol : &WolList::Instance()) {
    BuildControls();
    LoadSettings();
    FillAdapters(false);
    Scroller().SetDesignedHeight(DialogScroller::kMinDesignedHeight);

    connect(scan_, &QPushButton::clicked, this, &CDlgScanIp::ScanIp);
    connect(addWol_, &QPushButton::clicked, this, &CDlgScanIp::AddWol);
    connect(ping_, &QPushButton::clicked, this, &CDlgScanIp::PingHost);
    connect(scanPort_, &QPushButton::clicked, this, &CDlgScanIp::ScanPort);
    connect(report_, &QPushButton::clicked, this, &CDlgScanIp::Report);
    connect(refresh_, &QPushButton::clicked, this, &CDlgScanIp::RefreshAdapters);
    connect(network_, &QComboBox::activated, this, &CDlgScanIp::DeriveRange);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateButtons();
        ShowInfo();
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, &CDlgScanIp::ShowInfo);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &CDlgScanIp::PingHost);
    connect(list_->header(), &QHeaderView::sectionClicked, this, &CDlgScanIp::SortBy);
    // Enter anywhere on the page ends typing: the focus goes to "Scan IP".
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, scan_, [this] { scan_->setFocus(); });
    }
    connect(&runner_, &ScanIpRunner::Found, this, &CDlgScanIp::OnFound);
    connect(&runner_, &ScanIpRunner::OpenPort, this, &CDlgScanIp::OnOpenPort);
    connect(&runner_, &ScanIpRunner::ProbeFinished, this, &CDlgScanIp::OnProbeFinished);
    connect(&runner_, &ScanIpRunner::ProgressChanged, this, &CDlgScanIp::OnProgress);
    connect(&runner_, &ScanIpRunner::Stopped, this, &CDlgScanIp::OnStopped);
    hub.Subscribe(HubEvent::kHistoryChanged, this);
    hub.Subscribe(HubEvent::kAddressChanged, this);
}

CDlgScanIp::~CDlgScanIp() {
    Hub().Unsubscribe(HubEvent::kHistoryChanged, this);
    Hub().Unsubscribe(HubEvent::kAddressChanged, this);
    runner_.disconnect(this);
    runner_.StopScan();
    RestoreCursor();
    StoreSettings();
}

void CDlgScanIp::BuildControls() {
    QWidget* client = Client();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* networkRow = new QHBoxLayout;
    networkRow->addWidget(Caption("Network:", client));
    network_ = new QComboBox(client);
    network_->setObjectName("network");
    network_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    networkRow->addWidget(network_, 1);
    refresh_ = Button("R", "refresh", client);
    refresh_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    networkRow->addWidget(refresh_);
    layout->addLayout(networkRow);

    // A handheld screen is 240 pixels wide: captions go above their boxes and the
    // buttons into two rows, so nothing is cut off.
    const bool narrow = IsHandheldShell();
    auto* rangeRow = new QHBoxLayout;
    if (narrow) {
        layout->addWidget(Caption("IP range:", client));
    } else {
        rangeRow->addWidget(Caption("IP range:", client));
    }
    first_ = EditableCombo(client, "first");
    last_ = EditableCombo(client, "last");
    rangeRow->addWidget(first_, 1);
    rangeRow->addWidget(Caption("~", client));
    rangeRow->addWidget(last_, 1);
    layout->addLayout(rangeRow);

    auto* probeRow = new QHBoxLayout;
    netbios_ = new QCheckBox("Netbios", client);
    netbios_->setObjectName("netbios");
    arp_ = new QCheckBox("ARP", client);
    arp_->setObjectName("arp");
    dns_ = new QCheckBox("DNS", client);
    dns_->setObjectName("dns");
    probeRow->addWidget(netbios_);
    probeRow->addWidget(arp_);
    probeRow->addWidget(dns_);
    probeRow->addStretch(1);
    auto* timeoutRow = probeRow;
    if (narrow) {
        layout->addLayout(probeRow);
        timeoutRow = new QHBoxLayout;
    }
    timeoutRow->addWidget(Caption("Timeout(s):", client));
    timeout_ = new QSpinBox(client);
    timeout_->setObjectName("timeout");
    // Wider than the accepted 1 to 300, so a value outside is refused with the page's
    // message instead of being clamped silently.
    timeout_->setRange(0, 999);
    timeoutRow->addWidget(timeout_);
    if (narrow) {
        timeoutRow->addStretch(1);
    }
    layout->addLayout(timeoutRow);

    auto* portRow = new QHBoxLayout;
    tcp_ = new QCheckBox("TCP port", client);
    tcp_->setObjectName("tcp");
    portRow->addWidget(tcp_);
    if (narrow) {
        layout->addLayout(portRow);
        portRow = new QHBoxLayout;
    }
    portRow->addWidget(Caption("Port range:", client));
    ports_ = EditableCombo(client, "ports");
    portRow->addWidget(ports_, 1);
    layout->addLayout(portRow);

    list_ = new QTreeWidget(client);
    list_->setObjectName("hosts");
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels(ScanIpText::ColumnTitles());
    list_->header()->setSectionsClickable(true);
    const int w = std::max(list_->viewport()->width(), 500);
    const int widths[ScanIpText::kColumns] = {w / 6, w / 6, w / 6 + 15, w / 6, w / 6, w / 12 + 20};
    SetListColumnWidths(*list_, widths);
    layout->addWidget(list_, 1);

    info_ = new QPlainTextEdit(client);
    info_->setObjectName("info");
    info_->setReadOnly(true);
    info_->setMaximumHeight(48);
    info_->hide();
    layout->addWidget(info_);

    const ProgressRow progress = AddProgressRow(*layout, client);
    progress_ = progress.bar;
    percent_ = progress.percent;

    auto* buttons = new QGridLayout;
    scan_ = Button("Scan IP", "scanIp", client);
    scan_->setDefault(true);
    addWol_ = Button("Add WOL", "addWol", client);
    ping_ = Button("Ping", "ping", client);
    scanPort_ = Button("Scan Port", "scanPort", client);
    report_ = Button("Report", "report", client);
    const int columns = narrow ? 3 : 5;
    int at = 0;
    for (QPushButton* b : {scan_, addWol_, ping_, scanPort_, report_}) {
        buttons->addWidget(b, at / columns, at % columns);
        ++at;
    }
    layout->addLayout(buttons);
    UpdateButtons();
}

void CDlgScanIp::LoadSettings() {
    netbios_->setChecked(ScanIpSettings::ScanNetbios.Get() != 0);
    arp_->setChecked(ScanIpSettings::ScanArp.Get() != 0);
    dns_->setChecked(ScanIpSettings::ScanDns.Get() != 0);
    tcp_->setChecked(ScanIpSettings::ScanPort.Get() != 0);
    timeout_->setValue(int(std::min<uint32_t>(ScanIpSettings::ScanTimeout.Get(), uint32_t(timeout_->maximum()))));

    firstAdapter_ = std::make_unique<QComboBoxAdapter>(*first_);
    lastAdapter_ = std::make_unique<QComboBoxAdapter>(*last_);
    portsAdapter_ = std::make_unique<QComboBoxAdapter>(*ports_);
    firstHistory_ = std::make_unique<HistoryCombo>(firstAdapter_.get(), ScanIpSettings::kFirstSection,
                                                   ScanIpSettings::kFirstSelection, ScanIpSettings::kHistorySize);
    lastHistory_ = std::make_unique<HistoryCombo>(lastAdapter_.get(), ScanIpSettings::kLastSection,
                                                  ScanIpSettings::kLastSelection, ScanIpSettings::kHistorySize);
    portsHistory_ = std::make_unique<HistoryCombo>(portsAdapter_.get(), ScanIpSettings::kPortSection,
                                                   ScanIpSettings::kPortSelection, ScanIpSettings::kHistorySize);
    firstHistory_->Load(true, true);
    lastHistory_->Load(true, true);
    if (!portsHistory_->Load(true, true)) {
        ports_->addItem(ScanIpSettings::kDefaultPortRange);
        ports_->setCurrentIndex(0);
    }
}

void CDlgScanIp::StoreSettings() {
    ScanIpSettings::ScanNetbios.Set(netbios_->isChecked() ? 1 : 0);
    ScanIpSettings::ScanArp.Set(arp_->isChecked() ? 1 : 0);
    ScanIpSettings::ScanDns.Set(dns_->isChecked() ? 1 : 0);
    ScanIpSettings::ScanPort.Set(tcp_->isChecked() ? 1 : 0);
    ScanIpSettings::ScanTimeout.Set(uint32_t(timeout_->value()));
    for (HistoryCombo* history : {firstHistory_.get(), lastHistory_.get(), portsHistory_.get()}) {
        if (history->Save()) {
            HistoryChanged(history->Section());
        }
    }
}

void CDlgScanIp::RefreshAdapters() {
    FillAdapters(true);
}

void CDlgScanIp::FillAdapters(bool keepChoice) {
    QString remembered;
    const int chosen = network_->currentIndex();
    if (keepChoice && chosen >= 0 && size_t(chosen) < adapters_.Adapters().size()) {
        remembered = QString::fromStdString(adapters_.Adapters()[size_t(chosen)].name);
    }
    Error error;
    const bool read = adapters_.Refresh(error);
    network_->clear();
    for (const AdapterInfo& adapter : adapters_.Adapters()) {
        QString text = QString::fromStdString(adapter.name);
        QString display;
        if (DisplayName(&adapter, display) && !display.isEmpty()) {
            text += "-" + display;
        }
        network_->addItem(text);
    }
    if (network_->count() == 0) {
        return;
    }
    int select = 0;
    if (!remembered.isEmpty() && read) {
        if (const AdapterInfo* a = adapters_.FindAdapterByName(remembered)) {
            select = int(a - adapters_.Adapters().data());
        }
    } else if (const AdapterInfo* a = ScanAdapter::Default(adapters_)) {
        select = int(a - adapters_.Adapters().data());
    }
    network_->setCurrentIndex(select);
    DeriveRange();
}

void CDlgScanIp::DeriveRange() {
    const int index = network_->currentIndex();
    if (index < 0 || size_t(index) >= adapters_.Adapters().size()) {
        return;
    }
    const ScanAdapter adapter = ScanAdapter::Of(adapters_.Adapters()[size_t(index)]);
    own_ = adapter.own;
    maskText_ = adapter.maskText;
    range_ = adapter.range;
    QString text;
    FormatAddress(htonl(range_.First()), text);
    first_->setEditText(text);
    FormatAddress(htonl(range_.Last()), text);
    last_->setEditText(text);
}

bool CDlgScanIp::ReadTimeout(int& seconds) {
    seconds = timeout_->value();
    if (seconds < ScanIpSettings::kMinTimeout || seconds > ScanIpSettings::kMaxTimeout) {
        PageMessage(QString("Please enter an integer between %1 and %2.")
                        .arg(ScanIpSettings::kMinTimeout)
                        .arg(ScanIpSettings::kMaxTimeout),
                    UiServices::Icon::Error);
        timeout_->setFocus();
        return false;
    }
    return true;
}

QCheckBox* CDlgScanIp::ProbeBox(ScanProbe::Kind kind) const {
    switch (kind) {
        case ScanProbe::Kind::Netbios:
            return netbios_;
        case ScanProbe::Kind::Arp:
            return arp_;
        case ScanProbe::Kind::Tcp:
            return tcp_;
        case ScanProbe::Kind::Dns:
            return dns_;
    }
    return nullptr;
}

ScanIpRunner::Options CDlgScanIp::ChosenOptions() const {
    ScanIpRunner::Options options;
    for (int k = 0; k < ScanProbe::kKinds; ++k) {
        options.ticked[size_t(k)] = ProbeBox(ScanProbe::Kind(k))->isChecked();
    }
    options.timeoutSeconds = timeout_->value();
    options.portRange = ports_->currentText();
    return options;
}

void CDlgScanIp::SetScanControlsEnabled(bool enabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{scanPort_, report_, netbios_, arp_, dns_, tcp_, ports_, timeout_}) {
        w->setEnabled(enabled);
    }
}

void CDlgScanIp::ScanIp() {
    if (runner_.Scanning()) {
        StopScan();
        return;
    }
    if (network_->count() == 0) {
        PageMessage(ScanIpText::kNoAddress, UiServices::Icon::Error);
        return;
    }
    int timeout = 0;
    if (!ReadTimeout(timeout)) {
        return;
    }
    const ScanIpRunner::Options options = ChosenOptions();
    if (std::none_of(options.ticked.begin(), options.ticked.end(), [](bool on) { return on; })) {
        PageMessage(ScanIpText::kNoOptions, UiServices::Icon::Error);
        return;
    }
    IpRange range = range_;
    if (!range.SetFromTexts(first_->currentText().trimmed(), last_->currentText().trimmed())) {
        PageMessage(ScanIpText::kInvalidAddress, UiServices::Icon::Error);
        return;
    }
    range_ = range;

    Platform::Ui().SetWaitCursor(true);
    waitCursor_ = true;
    scan_->setEnabled(false);
    SetScanControlsEnabled(false);
    tcpResults_ = false;
    progress_->setValue(0);
    list_->clear();
    items_.clear();
    engine_.Clear();
    UpdateHeader();
    info_->hide();
    UpdateButtons();

    scan_->setText("Stop");
    scan_->setEnabled(true);
    StoreSettings();
    if (!runner_.StartScan(range_, own_, options)) {
        OnStopped();  // none of the ticked probes is there to run
    }
}

void CDlgScanIp::StopScan() {
    scan_->setEnabled(false);
    runner_.StopScan();
}

void CDlgScanIp::OnStopped() {
    progress_->setValue(0);
    percent_->setText("0%");
    RestoreCursor();
    scan_->setText("Scan IP");
    scanPort_->setText("Scan Port");
    scan_->setEnabled(true);
    SetScanControlsEnabled(true);
    UpdateButtons();
}

void CDlgScanIp::RestoreCursor() {
    if (waitCursor_) {
        waitCursor_ = false;
        Platform::Ui().SetWaitCursor(false);
    }
}

void CDlgScanIp::OnFound(const ScanFinding& finding) {
    if (const std::optional<int> index = engine_.Merge(finding)) {
        ShowRow(*index);
        UpdateHeader();
    }
}

void CDlgScanIp::OnOpenPort(uint32_t address, uint16_t port) {
    const int index = engine_.AddOpenPort(address, port);
    ShowRow(index);
    if (!runner_.Active(ScanProbe::Kind::Netbios) && !runner_.Active(ScanProbe::Kind::Arp)) {
        UpdateHeader();
    }
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (!selected.isEmpty() && selected.front() == items_[size_t(index)]) {
        ShowInfo();
    }
}

void CDlgScanIp::OnProbeFinished(ScanProbe::Kind kind) {
    if (kind == ScanProbe::Kind::Netbios || kind == ScanProbe::Kind::Arp) {
        RestoreCursor();
    }
    ProbeBox(kind)->setEnabled(true);
    if (kind == ScanProbe::Kind::Tcp) {
        ports_->setEnabled(true);
        tcpResults_ = true;
    }
}

void CDlgScanIp::OnProgress(int percent) {
    ShowPercent({progress_, percent_}, percent);
    percent_->repaint();
}

void CDlgScanIp::ShowRow(int index) {
    if (size_t(index) >= items_.size()) {
        auto* item = new HostItem(engine_, index);
        list_->addTopLevelItem(item);
        items_.push_back(item);
    }
    const QStringList texts = ScanIpText::ColumnTexts(engine_.Host(index));
    for (int c = 0; c < ScanIpText::kColumns; ++c) {
        items_[size_t(index)]->setText(c, texts[c]);
    }
}

void CDlgScanIp::UpdateHeader() {
    SetColumnCaptionWithCount(*list_->model(), "Name", ScanIpText::kName);
}

void CDlgScanIp::UpdateButtons() {
    const qsizetype selected = list_->selectedItems().size();
    const bool portScanning = runner_.PortScanOnly();
    scanPort_->setEnabled((selected > 0 && !runner_.Scanning()) || portScanning);
    addWol_->setEnabled(selected > 0);
    ping_->setEnabled(selected == 1);
}

void CDlgScanIp::ShowInfo() {
    QTreeWidgetItem* item = list_->currentItem();
    QString text;
    if (item != nullptr && item->isSelected()) {
        text = ScanIpText::PortListText(engine_.Host(item->data(0, kHostRole).toInt()).ports);
    }
    info_->setPlainText(text);
    info_->setVisible(!text.isEmpty());
}

void CDlgScanIp::SortBy(int column) {
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    sortColumn_ = column;
    list_->sortItems(column, sortOrder_);
}

std::vector<int> CDlgScanIp::RowHosts(bool selectedOnly) const {
    std::vector<int> hosts;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (!selectedOnly || item->isSelected()) {
            hosts.push_back(item->data(0, kHostRole).toInt());
        }
    }
    return hosts;
}

void CDlgScanIp::AddWol() {
    int added = 0;
    int skipped = 0;
    for (int index : RowHosts(true)) {
        const ScanHost& host = engine_.Host(index);
        if (host.mac.isEmpty()) {
            ++skipped;
            continue;
        }
        if (wol_->AddOrUpdate(ScanIpText::NameText(host), host.mac, host.ip, maskText_, kWolPort,
                              WolEntry::kLocalNetwork, false)) {
            ++added;
        }
    }
    if (added > 0) {
        if (const Error error = wol_->Save()) {
            ShowSystemError(error);
        }
        Hub().Post(HubEvent::kWolListChanged, 0);
    }
    if (skipped > 0) {
        PageMessage(ScanIpText::kNoMacForWol, UiServices::Icon::None);
    }
}

void CDlgScanIp::PingHost() {
    const std::vector<int> selected = RowHosts(true);
    if (selected.empty()) {
        return;
    }
    Hub().Post(HubEvent::kPingAddress, ParseAddress(engine_.Host(selected.front()).ip));
}

void CDlgScanIp::ScanPort() {
    scanPort_->setEnabled(false);
    if (runner_.PortScanOnly()) {
        runner_.StopScan();
        return;
    }
    tcpResults_ = false;
    const std::vector<int> selected = RowHosts(true);
    int timeout = 0;
    if (selected.empty() || !ReadTimeout(timeout)) {
        UpdateButtons();
        return;
    }
    info_->hide();
    std::vector<uint32_t> addresses;
    for (int index : selected) {
        engine_.ClearPorts(index);
        ShowRow(index);  // its "Tcp Open" column empties with the list
        addresses.push_back(engine_.Host(index).address);
    }
    if (!runner_.StartPortScan(addresses, ChosenOptions())) {
        UpdateButtons();  // no TCP probe to run
        return;
    }
    scanPort_->setText("Stop");
    scan_->setEnabled(false);
    report_->setEnabled(false);
    ports_->setEnabled(false);
    timeout_->setEnabled(false);
    scanPort_->setEnabled(true);
}

void CDlgScanIp::Report() {
    std::vector<const ScanHost*> rows;
    for (int index : RowHosts(false)) {
        rows.push_back(&engine_.Host(index));
    }
    const bool tcp = tcpResults_;
    if (!WriteAndOpenReport(ScanIpText::kReportFile,
                            [&rows, tcp](QString& text) { ScanIpText::BuildReport(text, rows, tcp); })) {
        return;
    }
    const QString text = ScanIpText::ClipboardText(rows);
    if (!text.isEmpty()) {
        CopyTextToClipboard(text);
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();  // not the text of an earlier scan
    }
    // The empty companion file beside the report, replaced in one step like every file
    // the program writes.
    QSaveFile side(ProgramFile(ScanIpText::kReportSideFile));
    if (side.open(QIODevice::WriteOnly)) {
        side.commit();
    }
}

bool CDlgScanIp::OnHubEvent(const HubEvent& event) {
    switch (event.type) {
        case HubEvent::kHistoryChanged:
            if (event.text == ScanIpSettings::kFirstSection || event.text == ScanIpSettings::kLastSection) {
                QComboBox* box = event.text == ScanIpSettings::kFirstSection ? first_ : last_;
                HistoryCombo* history =
                    event.text == ScanIpSettings::kFirstSection ? firstHistory_.get() : lastHistory_.get();
                const QString typed = box->currentText();
                history->Load(false, false);
                box->setEditText(typed);
            }
            return true;
        case HubEvent::kAddressChanged:
            if (runner_.Scanning() && !runner_.PortScanOnly()) {
                StopScan();
            }
            FillAdapters(true);
            return true;
        default:
            return false;
    }
}
