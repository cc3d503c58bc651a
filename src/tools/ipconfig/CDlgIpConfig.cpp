/*
 * Shows the network adapters one at a time and runs DHCP release and renew for the selected one.
 * IpConfigEngine holds the adapter list, which Refresh rereads and FillBox turns into the combo
 * box before ShowAdapter fills the fields. IpConfigRunner runs the DHCP requests and the
 * address-change watcher, and its signals bring the page up to date. A one-second renew timer
 * waits for an IPv4 address after a renew or a new link. A single wait cursor is shown while
 * either a request or that wait runs.
 */
#include "CDlgIpConfig.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cerrno>

#include "AdapterFields.h"
#include "CommandId.h"
#include "DialogScroller.h"
#include "EventHub.h"
#include "IpConfigText.h"
#include "PageMessage.h"
#include "Platform.h"
#include "Shell.h"
#include "UiServices.h"
#include "WriteAndOpenReport.h"

namespace {

// The desktops' own network settings, the first one installed wins: the network
// manager's connection editor, then the control centres' network panels.
const struct {
    // Found with QStandardPaths::findExecutable, so a bare name is looked up on PATH.
    const char* program;
    // One extra argument, or none when null.
    const char* argument;
} kNetworkSettings[] = {
    {"nm-connection-editor", nullptr},
    {"gnome-control-center", "network"},
    {"systemsettings", "kcm_networkmanagement"},
    {"xfce4-network-settings", nullptr},
};

QLineEdit* Field(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setObjectName(name);
    return field;
}

QPlainTextEdit* Box(QWidget* parent, const char* name) {
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(true);
    box->setObjectName(name);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Multi-line boxes grow to at most four lines of the current font.
    box->setMaximumHeight(box->fontMetrics().lineSpacing() * 4);
    return box;
}

QPushButton* Button(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

CDlgIpConfig::CDlgIpConfig(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdIpConfig, "IP Config", parent) {
    BuildControls();
    // Scroller is given the minimum designed height.
    Scroller().SetDesignedHeight(DialogScroller::kMinDesignedHeight);
    renewTimer_.setInterval(1000);
    connect(&renewTimer_, &QTimer::timeout, this, &CDlgIpConfig::OnRenewTick);
    connect(&runner_, &IpConfigRunner::Changed, this, &CDlgIpConfig::OnAddressChanges);
    // Released and Changed both end in Refresh, so the fields follow the system.
    connect(&runner_, &IpConfigRunner::Released, this, &CDlgIpConfig::Refresh);
    connect(&runner_, &IpConfigRunner::DhcpDone, this, &CDlgIpConfig::OnDhcpDone);

    // The result is not checked here: a failed read leaves whatever adapter list the engine then
    // holds for FillBox.
    engine_.Refresh();
    FillBox({});
    // One refresh follows at once, after the page is up.
    QMetaObject::invokeMethod(this, &CDlgIpConfig::Refresh, Qt::QueuedConnection);
    // Started last, after the handlers above are connected.
    runner_.StartWatcher();
}

CDlgIpConfig::~CDlgIpConfig() {
    runner_.StopWatcher();
    renewTimer_.stop();
    // Gives the cursor back only if this page took it.
    if (waitCursor_) {
        Platform::Ui().SetWaitCursor(false);
    }
}

void CDlgIpConfig::BuildControls() {
    QWidget* client = Client();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* adapterRow = new QHBoxLayout;
    adapter_ = new QComboBox(client);
    adapter_->setObjectName("adapter");
    adapter_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    adapterRow->addWidget(adapter_, 1);
    auto* refresh = Button(client, "R", "refresh");
    refresh->setToolTip("Refresh");
    adapterRow->addWidget(refresh);
    layout->addLayout(adapterRow);

    auto* grid = new QGridLayout;
    mac_ = Field(client, "mac");
    vendor_ = Field(client, "vendor");
    addresses_ = Box(client, "addresses");
    subnetMask_ = Field(client, "subnetMask");
    gateways_ = Box(client, "gateways");
    dns_ = Box(client, "dns");
    dhcp_ = Field(client, "dhcp");
    winsPrimary_ = Field(client, "winsPrimary");
    winsSecondary_ = Field(client, "winsSecondary");
    auto* wins = new QHBoxLayout;
    wins->addWidget(winsPrimary_);
    wins->addWidget(winsSecondary_);
    int row = 0;
    // `row` is captured by reference and advances once per caption. Captions align to the top so
    // that they line up with the first line of the multi-line boxes.
    auto add = [&](const char* caption, auto* item) {
        grid->addWidget(new QLabel(caption, client), row, 0, Qt::AlignTop);
        // The WINS pair is a layout, so it needs addLayout; every other item is a widget.
        if constexpr (std::is_base_of_v<QLayout, std::remove_pointer_t<decltype(item)>>) {
            grid->addLayout(item, row++, 1);
        } else {
            grid->addWidget(item, row++, 1);
        }
    };
    add("MAC address:", mac_);
    add("NIC vendor:", vendor_);
    add("IP address:", addresses_);
    add("Subnet Mask:", subnetMask_);
    add("Gateway:", gateways_);
    add("DNS:", dns_);
    add("DHCP:", dhcp_);
    add("WINS:", wins);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* settings = Button(client, "Settings", "settings");
    renew_ = Button(client, "Renew", "renew");
    release_ = Button(client, "Release", "release");
    auto* report = Button(client, "Report", "report");
    for (QPushButton* b : {settings, renew_, release_, report}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(adapter_, &QComboBox::activated, this, &CDlgIpConfig::ShowAdapter);
    connect(refresh, &QPushButton::clicked, this, &CDlgIpConfig::Refresh);
    connect(settings, &QPushButton::clicked, this, &CDlgIpConfig::OpenNetworkSettings);
    connect(renew_, &QPushButton::clicked, this, &CDlgIpConfig::Renew);
    connect(release_, &QPushButton::clicked, this, &CDlgIpConfig::Release);
    connect(report, &QPushButton::clicked, this, &CDlgIpConfig::WriteReport);
}

const AdapterInfo* CDlgIpConfig::Selected() const {
    const int index = adapter_->currentIndex();
    // Null while the box is empty (index -1), or when its index lies beyond the engine's list.
    return index >= 0 && size_t(index) < engine_.Adapters().size() ? &engine_.Adapters()[size_t(index)] : nullptr;
}

void CDlgIpConfig::FillBox(const QString& select) {
    adapter_->clear();
    // Stays 0 when no adapter has the name asked for, or when `select` is empty, so the first
    // adapter is shown; with duplicate names, the last match wins.
    int selected = 0;
    // Names only: the full view of an adapter asks the system for its DNS servers, which
    // only the shown adapter needs.
    for (const AdapterInfo& a : engine_.Adapters()) {
        QString name, displayName;
        AdapterName(&a, name);
        DisplayName(&a, displayName);
        if (name == select) {
            selected = adapter_->count();
        }
        // Shown as "name-displayName", or the name alone when there is no display name.
        adapter_->addItem(displayName.isEmpty() ? name : name + "-" + displayName);
    }
    if (adapter_->count() == 0) {
        ClearFields();
        return;
    }
    adapter_->setCurrentIndex(selected);
    ShowAdapter(selected);
}

void CDlgIpConfig::ShowAdapter(int index) {
    if (index < 0 || size_t(index) >= engine_.Adapters().size()) {
        ClearFields();
        return;
    }
    const AdapterInfo& adapter = engine_.Adapters()[size_t(index)];
    const IpConfigText::AdapterView view = IpConfigText::ViewOf(adapter);
    mac_->setText(view.mac);
    vendor_->setText(view.vendor);
    // IPv6 addresses follow the IPv4 ones in the same box.
    addresses_->setPlainText((view.addresses + view.ipv6Addresses).join('\n'));
    // Only IPv4 counts for the renew wait.
    hasIpv4Address_ = !view.addresses.isEmpty();
    subnetMask_->setText(view.subnetMask);
    gateways_->setPlainText(view.gateways.join('\n'));
    dns_->setPlainText(view.dns.join('\n'));
    dhcp_->setText(view.dhcp);
    winsPrimary_->setText(view.winsPrimary);
    winsSecondary_->setText(view.winsSecondary);
    IpConfigEngine::SeedHistory(adapter);
}

void CDlgIpConfig::ClearFields() {
    for (QLineEdit* field : {mac_, vendor_, subnetMask_, dhcp_, winsPrimary_, winsSecondary_}) {
        field->clear();
    }
    for (QPlainTextEdit* box : {addresses_, gateways_, dns_}) {
        box->clear();
    }
    hasIpv4Address_ = false;
}

void CDlgIpConfig::Refresh() {
    const AdapterInfo* selected = Selected();
    // The name is taken before the engine rereads, because the pointer refers into the list that
    // Refresh replaces.
    const QString name = selected != nullptr ? QString::fromStdString(selected->name).left(260) : QString();
    // A failed read empties the box and the fields instead of keeping stale data.
    if (engine_.Refresh()) {
        adapter_->clear();
        ClearFields();
        return;
    }
    FillBox(name);
}

void CDlgIpConfig::Release() {
    StartDhcp(false);
}

void CDlgIpConfig::Renew() {
    if (StartDhcp(true)) {
        StartRenewWait();
    }
}

bool CDlgIpConfig::StartDhcp(bool renew, bool disconnect) {
    // The only case that returns false: a request already runs, so Renew starts no wait.
    if (runner_.DhcpBusy()) {
        return false;
    }
    const AdapterInfo* adapter = Selected();
    if (adapter == nullptr || !runner_.StartDhcp(*adapter, renew, disconnect)) {
        // Nothing to release or renew: the page reads the adapters anew all the same.
        Refresh();
        // True here as well, so Renew still starts its wait.
        return true;
    }
    dhcpAdapter_ = QString::fromStdString(adapter->name);
    dhcpRenew_ = renew;
    renew_->setEnabled(false);
    release_->setEnabled(false);
    // The runner is now busy, so the wait cursor turns on.
    ShowWaitCursor();
    return true;
}

void CDlgIpConfig::OnDhcpDone(bool onlyByDisconnecting) {
    renew_->setEnabled(true);
    release_->setEnabled(true);
    // Done normally: the cursor only stays while the renew wait still runs.
    if (!onlyByDisconnecting) {
        ShowWaitCursor();
        return;
    }
    // Nothing was done: the lease goes only with the whole adapter, which the user
    // decides. Meanwhile nothing is awaited.
    StopRenewWait();
    // The adapter and request kind are copied before the question and checked again after the
    // answer.
    const bool renew = dhcpRenew_;
    const QString name = dhcpAdapter_;
    if (Platform::Ui().MessageBox(IpConfigText::DisconnectQuestion(name, renew), kProgramTitle,
                                  UiServices::Icon::Question, UiServices::Buttons::YesNo) != UiServices::Answer::Yes) {
        return;
    }
    const AdapterInfo* adapter = Selected();
    if (adapter == nullptr || QString::fromStdString(adapter->name) != name) {
        return;  // another adapter was chosen meanwhile: the answer was not about it
    }
    // The second request carries the user's consent to disconnect; only a renew starts a new wait.
    if (StartDhcp(renew, true) && renew) {
        StartRenewWait();
    }
}

void CDlgIpConfig::ShowWaitCursor() {
    const bool wait = runner_.DhcpBusy() || renewTimer_.isActive();
    // Calls the UI only when the state flips, so start and stop calls may repeat freely.
    if (wait != waitCursor_) {
        waitCursor_ = wait;
        Platform::Ui().SetWaitCursor(wait);
    }
}

void CDlgIpConfig::StartRenewWait() {
    renewTicks_ = 0;
    // start() restarts a running timer, so the full interval counts again.
    renewTimer_.start();
    ShowWaitCursor();
}

void CDlgIpConfig::StopRenewWait() {
    renewTimer_.stop();
    ShowWaitCursor();
}

void CDlgIpConfig::OnRenewTick() {
    // The machine must not suspend while the DHCP client waits for its server. Refused
    // (no inhibitor service, no right to it), the wait goes on all the same.
    static_cast<void>(Platform::Desktop().KeepAwake());
    // Keeps waiting while the request runs, or while an adapter is selected and shows no IPv4
    // address yet. With no adapter selected and an idle runner, the first tick ends the wait.
    const bool noAddressYet = runner_.DhcpBusy() || (!hasIpv4Address_ && Selected() != nullptr);
    // The count reaches kRenewWaitTicks after that many ticks, and the next one stops: with N as
    // the limit, the wait ends on tick N+1.
    if (noAddressYet && renewTicks_ < IpConfigEngine::kRenewWaitTicks) {
        ++renewTicks_;
        return;
    }
    StopRenewWait();
}

void CDlgIpConfig::OpenNetworkSettings() {
    for (const auto& candidate : kNetworkSettings) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (program.isEmpty()) {
            continue;
        }
        const QStringList arguments =
            candidate.argument != nullptr ? QStringList{QString::fromLatin1(candidate.argument)} : QStringList();
        // Only the first program found is tried; if it fails to start, the loop stops and the
        // error below is shown.
        if (Platform::Desktop().StartProgram(program, arguments)) {
            return;
        }
        break;
    }
    // Reached when none of the programs is installed or the first one found did not start.
    ShowSystemError(Error::System(ENOENT));
}

void CDlgIpConfig::WriteReport() {
    // The cursor stays for the whole write, until `busy` goes out of scope.
    WaitCursor busy(Platform::Ui());
    // Rereads first so the report matches the system at that moment.
    Refresh();
    WriteAndOpenReport("IPReport.html", [this](QString& text) {
        IpConfigText::Report(text, engine_.ReportData(), QDateTime::currentDateTime());
    });
}

void CDlgIpConfig::OnAddressChanges(AddressChanges changes) {
    if (changes.addresses) {
        // Other pages hear of it only when addresses changed, not on link changes alone.
        Hub().Post(HubEvent::kAddressChanged, 0);
    }
    Refresh();
    if (changes.linkAdded) {
        // A new link may be waiting for its lease, so the renew wait starts; a removed link ends
        // it.
        StartRenewWait();
    } else if (changes.linkRemoved) {
        StopRenewWait();
    }
}
