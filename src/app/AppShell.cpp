#include "AppShell.h"

#include <unistd.h>

#include <QSysInfo>

#include "CDlgIpConfig.h"
#include "CDlgNetworkFolder.h"
#include "CDlgPing.h"
#include "CDlgPortMonitor.h"
#include "CDlgRouteEdit.h"
#include "CDlgScanIp.h"
#include "CDlgShareFolder.h"
#include "CDlgTraceRoute.h"
#include "CDlgWakeOnLan.h"
#include "CommandId.h"
#include "DeviceName.h"
#include "EventHub.h"
#include "FileManagerActionsSwitch.h"
#include "FileManagerRequest.h"
#include "HistoryChanged.h"
#include "IntSetting.h"
#include "MainWindow.h"
#include "PageIcons.h"
#include "Platform.h"
#include "ProgramFolder.h"
#include "RegistryValues.h"
#include "ServerGroupCache.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "ShareList.h"
#include "SharedOptions.h"
#include "SingleInstance.h"
#include "StringSetting.h"

namespace {

// The page entries in the order of the bar's buttons and of the menu.
struct PageRow {
    uint32_t command;
    const char* title;
};
constexpr PageRow kPageRows[] = {
    {kCmdShareFolder, "Share Folder"}, {kCmdIpConfig, "IP Config"},
    {kCmdScanIp, "IP Scan"},           {kCmdPing, "Ping"},
    {kCmdTraceRoute, "Trace Route"},   {kCmdRouteEdit, "Route Edit"},
    {kCmdPortMonitor, "Port Monitor"}, {kCmdWakeOnLan, "Wake on LAN"},
};
constexpr uint32_t kPageFlags = ToolPageTable::kHideBar | ToolPageTable::kShowBar;

// Shutdown destroys the pages in this order.
constexpr uint32_t kDestroyOrder[] = {kCmdShareFolder, kCmdIpConfig,  kCmdTraceRoute, kCmdRouteEdit,
                                      kCmdPortMonitor, kCmdWakeOnLan, kCmdScanIp,     kCmdPing};

// "VisibleDialgCmdID" in the shell's own store rather than the process-wide one.
IntSetting VisiblePage(SettingsStore& store) {
    const IntSetting& shared = SharedOptions::VisibleDialgCmdID;
    return IntSetting(shared.Section(), shared.Key(), shared.Default(), &store);
}

// The window's place and size on a desktop when it was last closed (Qt's saveGeometry in
// base64).
StringSetting WindowGeometry(SettingsStore& store) {
    return StringSetting("Options", "WindowGeometry", QString(), &store);
}

}  // namespace

AppShell::AppShell(SettingsStore& store, EventHub& hub) : store_(store), hub_(hub) {}

AppShell::~AppShell() {
    ShutDown();
}

QString AppShell::SettingsPath() {
    return ProgramFile("Corvinet.ini");
}

AppShell::Start AppShell::StartUp(Launch launch) {
    instance_ = std::make_unique<SingleInstance>(ProgramFolder());
    if (!instance_->Acquire()) {
        Start woken = WakeRunningInstance(launch);
        // An instance that was shutting down answers no more but frees the lock once
        // its settings are saved: this launch then is the one to run.
        if (woken != Start::Unreachable || !instance_->Acquire()) {
            instance_.reset();
            return woken;
        }
    }
    running_ = true;
    // An installation may keep its own settings-file keys in the registry.
    store_.SetKeys(ReadSettingsKeys());
    // A missing file is no error: every setting then has its default.
    store_.Load(SettingsPath(), SettingsStore::kPlain);
    // The share list and the servers' workgroups before the window: the window's timer and
    // the file-manager actions use them while the Share Folder page is hidden. The
    // redirector's own connections are adopted by the page, off this thread.
    ServerGroupCache::Instance().Load();
    ShareList::Instance().Load();
    const std::optional<QString> deviceName = CheckNetworkFolderAtStart();
    RegisterPages();

    window_ = new MainWindow(table_, hub_);
    window_->PlaceOnDesktop(QByteArray::fromBase64(WindowGeometry(store_).Get().toLatin1()));
    // Linux has no window handle another process could use: the value names the
    // running instance by its process id.
    SetMainWindowHandle(uint32_t(::getpid()));
    QObject::connect(instance_.get(), &SingleInstance::ShowToolPage, window_, &MainWindow::ShowToolPage);
    instance_->Listen();
    SetHistoryChangedHook([hub = &hub_](const QString& section) {
        HubEvent event;
        event.type = HubEvent::kHistoryChanged;
        event.text = section;
        hub->PostObject(std::move(event));
    });

    table_.RegisterPage(kCmdCopyText, PageIcon(kCmdCopyText), "Copy Text",
                        ToolPageTable::kCommandItem | ToolPageTable::kSeparator, window_);
    table_.RegisterPage(kCmdAbout, QIcon(), "About",
                        ToolPageTable::kExtraItem | ToolPageTable::kAtPosition | ToolPageTable::kSeparator, window_,
                        -2);
    table_.RegisterPage(kCmdExit, PageIcon(kCmdExit), "Exit", ToolPageTable::kCommandItem, window_);

    CreatePages();
    if (deviceName) {
        static_cast<CDlgShareFolder*>(Page(kCmdShareFolder))->ApplyNetworkFolderSetup(*deviceName);
    }
    // The file managers' actions follow the plug-in switch from the first start on.
    fileManagerActions_ = std::make_unique<FileManagerActionsSwitch>(hub_);
    fileManagerActions_->Apply();
    browseRequest_ = new FileManagerRequest(window_, ShareList::Instance(), ServerGroupCache::Instance());
    // Queued: the launch that asked waits for its answer until the handlers return, and
    // Browse Shares stays open far longer.
    QObject::connect(instance_.get(), &SingleInstance::BrowseShares, browseRequest_.data(), &FileManagerRequest::Run,
                     Qt::QueuedConnection);

    window_->PostShowToolPage(VisiblePage(store_).Get());
    if (launch == Launch::BrowseShares) {
        // After the page is up, so Browse Shares opens over it.
        QMetaObject::invokeMethod(
            browseRequest_.data(), [request = browseRequest_] { request->Run(); }, Qt::QueuedConnection);
    }
    return Start::Running;
}

AppShell::Start AppShell::WakeRunningInstance(Launch launch) {
    // The launcher's activation token lets the running instance raise its window.
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    std::optional<qint64> pid = launch == Launch::BrowseShares
                                    ? SingleInstance::SendBrowseShares(ProgramFolder(), token, kWakeTimeoutMs)
                                    : SingleInstance::SendShowToolPage(ProgramFolder(), 0, token, kWakeTimeoutMs);
    if (!pid) {
        return Start::Unreachable;
    }
    // The stored value may be stale (the instance that wrote it crashed): keep it naming
    // the instance that answered.
    if (MainWindowHandle() != uint32_t(*pid)) {
        SetMainWindowHandle(uint32_t(*pid));
    }
    return Start::AlreadyRunning;
}

std::optional<QString> AppShell::CheckNetworkFolderAtStart() {
    if (!CheckNetworkFolder()) {
        return std::nullopt;
    }
    ShareService::ClientSettings settings;
    Platform::Shares().GetClientSettings(settings);
    const QString name =
        settings.clientName.isEmpty() ? DefaultDeviceName(QSysInfo::machineHostName()) : settings.clientName;
    std::optional<QString> chosen;
    if (!IsValidDeviceName(name) || !Platform::Shares().NetworkFolderEnabled()) {
        CDlgNetworkFolder dialog(name);
        if (dialog.exec() == QDialog::Accepted) {
            chosen = dialog.DeviceName();
        }
    }
    // Once, whatever the user chose: the page's switch does it again on demand.
    SetCheckNetworkFolder(false);
    return chosen;
}

void AppShell::RegisterPages() {
    for (const PageRow& row : kPageRows) {
        table_.RegisterPage(row.command, PageIcon(row.command), row.title, kPageFlags, nullptr);
    }
}

void AppShell::CreatePages() {
    window_->AddPage(new CDlgShareFolder(table_, hub_));
    window_->AddPage(new CDlgPing(table_, hub_));
    window_->AddPage(new CDlgScanIp(table_, hub_));
    window_->AddPage(new CDlgIpConfig(table_, hub_));
    window_->AddPage(new CDlgTraceRoute(table_, hub_));
    window_->AddPage(new CDlgRouteEdit(table_, hub_));
    window_->AddPage(new CDlgPortMonitor(table_, hub_));
    window_->AddPage(new CDlgWakeOnLan(table_, hub_));
}

ToolPage* AppShell::Page(uint32_t command) const {
    int index = table_.IndexOfCommand(command);
    return index >= 0 ? qobject_cast<ToolPage*>(table_.At(index).window.data()) : nullptr;
}

FileManagerRequest* AppShell::BrowseRequest() const {
    return browseRequest_;
}

void AppShell::ShutDown() {
    if (!running_) {
        return;
    }
    running_ = false;
    if (table_.CurrentPage() >= 0) {
        VisiblePage(store_).Set(table_.At(table_.CurrentPage()).command, false);
    }
    if (const Error error = ShareList::Instance().SaveShares(ServerGroupCache::Instance())) {
        ShowSystemError(error);
    }
    // Pages store their settings as they are destroyed, so all of them go before the
    // save, the Ping page included.
    for (uint32_t command : kDestroyOrder) {
        delete Page(command);
    }
    SetHistoryChangedHook({});
    fileManagerActions_.reset();
    if (const QByteArray geometry = window_->SavedGeometry(); !geometry.isEmpty()) {
        WindowGeometry(store_).Set(QString::fromLatin1(geometry.toBase64()));
    }
    delete window_.data();
    if (store_.IsDirty()) {
        store_.Save(QString(), SettingsStore::kProgramSaveFlags);
    }
    // Only now: a launch that took the lock earlier would load the old settings and
    // later write them over this save.
    instance_.reset();
}
