#include "AppShell.h"

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <optional>

#include "AboutBox.h"
#include "CDlgPing.h"
#include "CommandEvent.h"
#include "CommandId.h"
#include "HistoryChanged.h"
#include "PageButtonBar.h"
#include "PlatformInfo.h"
#include "RegistryValues.h"
#include "SettingsKeys.h"
#include "ShellFixture.h"
#include "SingleInstance.h"
#include "ToolPage.h"

namespace {

using AppShellTest = ShellFixture;

TEST_F(AppShellTest, StartUpBuildsThePageTableTheWindowAndTheEightPages) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    ToolPageTable& table = shell->Table();
    const uint32_t expected[] = {kCmdShareFolder, kCmdIpConfig,    kCmdScanIp,    kCmdPing,     kCmdTraceRoute,
                                 kCmdRouteEdit,   kCmdPortMonitor, kCmdWakeOnLan, kCmdCopyText, kCmdExit};
    ASSERT_EQ(table.Count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(table.At(i).command, expected[i]) << i;
        EXPECT_EQ(table.At(i).window != nullptr, i < 8) << i;
    }
    // About, and the Share Folder page's two switches.
    ASSERT_EQ(table.ExtraCount(), 3);
    EXPECT_EQ(table.ExtraAt(0).command, kCmdAbout);

    // Every page carries the full bar, with an icon on each button.
    for (int i = 0; i < 8; ++i) {
        PageButtonBar* bar = table.At(i).bar;
        ASSERT_EQ(bar->ButtonCount(), 10);
        for (int b = 0; b < 10; ++b) {
            EXPECT_FALSE(bar->Button(b)->icon().isNull()) << i << " " << b;
        }
        EXPECT_EQ(table.At(i).window->window(), shell->Window());
    }

    QMenu menu;
    table.BuildPageMenu(menu);
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(texts, QStringList({"Share Folder", "IP Config", "IP Scan", "Ping", "Trace Route", "Route Edit",
                                  "Port Monitor", "Wake on LAN", "-", "Copy Text", "-", "Auto Detect Connection",
                                  "Enable File Explorer Plugin", "-", "About", "Exit"}));

    // The running instance names itself in the registry.
    EXPECT_EQ(MainWindowHandle(), uint32_t(::getpid()));

    // The Ping page hears history changes and ping requests.
    auto* ping = qobject_cast<CDlgPing*>(shell->Page(kCmdPing));
    ASSERT_NE(ping, nullptr);
    EXPECT_FALSE(hub.Subscribe(HubEvent::kHistoryChanged, ping));
    EXPECT_FALSE(hub.Subscribe(HubEvent::kPingAddress, ping));

    // A changed history list reaches the hub.
    HistoryChanged("HostNameIPList");
    EXPECT_EQ(hub.Pending(), 1);
    Drain();
    EXPECT_EQ(hub.Pending(), 0);

    ShutDown();
    HistoryChanged("HostNameIPList");
    EXPECT_EQ(hub.Pending(), 0);
}

struct VisiblePageCase {
    const char* name;
    uint32_t stored;  // 0 = no settings file
    uint32_t shown;
};

class StartPageTest : public ShellFixture, public ::testing::WithParamInterface<VisiblePageCase> {};

TEST_P(StartPageTest, ShowsThePageThatWasVisibleAtShutdown) {
    const VisiblePageCase& c = GetParam();
    if (c.stored) {
        StoreVisiblePage(c.stored);
    }
    ASSERT_EQ(Start(), AppShell::Start::Running);
    EXPECT_EQ(CurrentCommand(), c.shown);
    EXPECT_TRUE(shell->Window()->isVisible());
    int index = shell->Table().IndexOfCommand(c.shown);
    EXPECT_EQ(shell->Window()->windowTitle(), shell->Table().At(index).title);
    // A command id stored in its place is never run (Exit would ask, Copy Text copy).
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, StartPageTest,
                         ::testing::Values(VisiblePageCase{"NoSettingsFile", 0, kCmdShareFolder},
                                           VisiblePageCase{"Ping", kCmdPing, kCmdPing},
                                           VisiblePageCase{"PortMonitor", kCmdPortMonitor, kCmdPortMonitor},
                                           VisiblePageCase{"WakeOnLan", kCmdWakeOnLan, kCmdWakeOnLan},
                                           VisiblePageCase{"UnknownId", 12345, kCmdShareFolder},
                                           VisiblePageCase{"About", kCmdAbout, kCmdShareFolder},
                                           VisiblePageCase{"Exit", kCmdExit, kCmdShareFolder},
                                           VisiblePageCase{"CopyText", kCmdCopyText, kCmdShareFolder}),
                         [](const auto& info) { return std::string(info.param.name); });

// The message comes from another process: whatever it names, it shows a page and runs
// no command.
// Timer 1 runs while the NETWORK folder is on and the plug-in or automatic mode is; the
// Share Folder page's menu commands switch them, and the window follows at once.
TEST_F(AppShellTest, TheWindowsTimerFollowsTheSharePagesSwitches) {
    platform.shares.networkFolderEnabled = true;
    ASSERT_EQ(Start(), AppShell::Start::Running);
    ToolPage* page = shell->Page(kCmdShareFolder);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shell->Window()->Timer1Active());  // the plug-in is on by default

    QCoreApplication::postEvent(page, new CommandEvent(kCmdEnableFileExplorerPlugin));
    Drain();
    EXPECT_FALSE(FileExplorerPlugIn());
    EXPECT_FALSE(shell->Window()->Timer1Active());
    QCoreApplication::postEvent(page, new CommandEvent(kCmdAutoDetectConnection));
    Drain();
    EXPECT_TRUE(AutoDetectConnection());
    EXPECT_TRUE(shell->Window()->Timer1Active());
    ShutDown();
}

TEST_F(AppShellTest, AFirstStartOffersTheNetworkFolderOnceAndAppliesTheChosenName) {
    platform.shares.networkFolderEnabled = false;
    SetCheckNetworkFolder(true);
    // The Configure Network Folder dialog, answered with Reset.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->accept();
        }
    });
    poll.start(20);
    ASSERT_EQ(Start(), AppShell::Start::Running);
    for (int i = 0; i < 500 && !platform.shares.calls.contains("restart"); ++i) {
        QTest::qWait(10);
    }
    poll.stop();
    EXPECT_FALSE(CheckNetworkFolder());
    EXPECT_TRUE(platform.shares.networkFolderEnabled);
    EXPECT_FALSE(platform.shares.clientSettings.clientName.isEmpty());
    EXPECT_TRUE(platform.shares.calls.contains("restart"));
    ShutDown();

    // The next start asks nothing.
    platform.shares.networkFolderEnabled = false;
    platform.shares.calls.clear();
    ASSERT_EQ(Start(), AppShell::Start::Running);
    EXPECT_FALSE(platform.shares.calls.contains("folder on"));
    ShutDown();
}

TEST_F(AppShellTest, ALaunchMessageThatNamesNoPageShowsTheShareFolderPage) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    for (uint32_t param : {uint32_t(kCmdExit), uint32_t(kCmdCopyText), uint32_t(kCmdAbout), 12345u}) {
        shell->Table().ShowPageByCommand(kCmdPing);
        shell->Table().HideCurrentPage();
        shell->Window()->ShowToolPage(param);
        Drain();
        EXPECT_EQ(CurrentCommand(), uint32_t(kCmdShareFolder)) << param;
        EXPECT_TRUE(shell->Window()->isVisible()) << param;
    }
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
}

TEST_F(AppShellTest, ExitAnsweredNoLeavesEverythingRunning) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    shell->Table().ShowPageByCommand(kCmdTraceRoute);
    Drain();
    QSignalSpy closed(shell->Window(), &MainWindow::Closed);
    platform.ui.answers = {UiServices::Answer::No};

    // The bar's Exit button, as the user presses it.
    shell->Page(kCmdTraceRoute)->Bar()->ButtonOf(kCmdExit)->click();
    Drain();
    ASSERT_EQ(platform.ui.boxes.size(), 1);
    EXPECT_EQ(platform.ui.boxes[0].text, "Are you sure to exit Tarn Corvinet?");
    EXPECT_EQ(platform.ui.boxes[0].title, "Tarn Corvinet");
    EXPECT_EQ(platform.ui.boxes[0].buttons, UiServices::Buttons::YesNo);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(shell->Window()->isVisible());
    EXPECT_EQ(CurrentCommand(), uint32_t(kCmdTraceRoute));

    platform.ui.answers = {UiServices::Answer::Yes};
    QCoreApplication::postEvent(shell->Window(), new CommandEvent(kCmdExit));
    Drain();
    EXPECT_EQ(platform.ui.boxes.size(), 2);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(AppShellTest, AboutShowsTheProductAndItsVersion) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    QString title;
    QStringList lines;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        title = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                lines << label->text();
            }
        }
        box->accept();
    });
    poll.start(10);
    QCoreApplication::postEvent(shell->Window(), new CommandEvent(kCmdAbout));
    Drain();
    EXPECT_EQ(title, "About Tarn Corvinet");
    EXPECT_EQ(lines, QStringList({"Tarn Corvinet for Windows Mobile", "Version 4.0 Build 4022"}));
}

TEST_F(AppShellTest, ShutdownStoresTheVisiblePageAndSavesOnlyWhenSomethingChanged) {
    // First run, no settings file yet: the page shown is stored and the file created
    // (with nothing to back up).
    ASSERT_EQ(Start(), AppShell::Start::Running);
    shell->Table().ShowPageByCommand(kCmdPing);
    ShutDown();
    EXPECT_EQ(StoredVisiblePage(), uint32_t(kCmdPing));
    EXPECT_FALSE(QFile::exists(SettingsFile() + ".bak"));

    // Nothing changes: the file is not written again (a save would leave a backup).
    ASSERT_EQ(Start(), AppShell::Start::Running);
    EXPECT_EQ(CurrentCommand(), uint32_t(kCmdPing));
    ShutDown();
    EXPECT_FALSE(QFile::exists(SettingsFile() + ".bak"));

    // Another page: saved, with the previous file kept as the backup.
    ASSERT_EQ(Start(), AppShell::Start::Running);
    shell->Table().ShowPageByCommand(kCmdRouteEdit);
    ShutDown();
    EXPECT_EQ(StoredVisiblePage(), uint32_t(kCmdRouteEdit));
    EXPECT_TRUE(QFile::exists(SettingsFile() + ".bak"));

    // Ending while hidden stores no page: the one that was visible stays.
    QFile::remove(SettingsFile() + ".bak");
    ASSERT_EQ(Start(), AppShell::Start::Running);
    shell->Table().HideCurrentPage();
    ShutDown();
    EXPECT_EQ(StoredVisiblePage(), uint32_t(kCmdRouteEdit));
    EXPECT_FALSE(QFile::exists(SettingsFile() + ".bak"));
}

// On a desktop the window opens large enough for every list to show its headings whole,
// and opens again where the user left it.
TEST_F(AppShellTest, OnADesktopTheWindowOpensLargeEnoughForTheHeadingsAndWhereItWasLeft) {
    ASSERT_FALSE(IsHandheldShell());
    ASSERT_EQ(Start(), AppShell::Start::Running);
    MainWindow* window = shell->Window();
    const QRect work = window->screen()->availableGeometry();
    EXPECT_EQ(window->size(), MainWindow::kDesktopSize.boundedTo(work.size()));
    ToolPageTable& table = shell->Table();
    for (int i = 0; i < 8; ++i) {
        table.ShowPageByCommand(table.At(i).command);
        Drain();
        for (const QTreeView* list : table.At(i).window->findChildren<QTreeView*>()) {
            if (!list->isVisible() || list->header()->isHidden()) {
                continue;
            }
            const QHeaderView* header = list->header();
            for (int c = 0; c < header->count(); ++c) {
                if (!header->isSectionHidden(c)) {
                    EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                        << table.At(i).title.toStdString() << ": "
                        << list->model()->headerData(c, Qt::Horizontal).toString().toStdString();
                }
            }
        }
    }

    const QRect moved(work.topLeft() + QPoint(20, 30), QSize(640, 500));
    window->setGeometry(moved);
    Drain();
    ShutDown();
    ASSERT_EQ(Start(), AppShell::Start::Running);
    EXPECT_EQ(shell->Window()->geometry(), moved);
}

// An installation with keys of its own: the program reads its file with them and writes
// it back with them, never with the built-in ones.
TEST_F(AppShellTest, TheSettingsFileUsesTheKeysTheRegistryNames) {
    for (const char* value :
         {"Settings Key Name", "Settings Key Password", "Settings File Key Name", "Settings File Key Password"}) {
        const QString path = FakeRegistry::Path(Registry::Root::LocalMachine, kSettingsRegistryKey, value);
        platform.registry.values[path] = QString("site ") + value;
    }
    const SettingsKeys siteKeys = ReadSettingsKeys();
    {
        SettingsStore site(siteKeys);
        VisiblePage(site).Set(kCmdPortMonitor);
        ASSERT_TRUE(site.Save(SettingsFile(), SettingsStore::kProgramSaveFlags));
    }

    ASSERT_EQ(Start(), AppShell::Start::Running);
    EXPECT_EQ(CurrentCommand(), uint32_t(kCmdPortMonitor));
    shell->Table().ShowPageByCommand(kCmdRouteEdit);
    ShutDown();

    SettingsStore builtIn;
    EXPECT_FALSE(builtIn.Load(SettingsFile()));
    SettingsStore reader(siteKeys);
    ASSERT_TRUE(reader.Load(SettingsFile()));
    EXPECT_EQ(VisiblePage(reader).Get(), uint32_t(kCmdRouteEdit));
}

// A launch while the first instance shuts down must not run on the settings that are
// about to be replaced: the lock is held until the file is written.
TEST_F(AppShellTest, ShutdownKeepsTheLockUntilTheSettingsAreSaved) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    shell->Table().ShowPageByCommand(kCmdRouteEdit);
    std::optional<bool> freeWhileEnding;
    // The window is the last thing to go before the save.
    QObject::connect(shell->Window(), &QObject::destroyed,
                     [&] { freeWhileEnding = SingleInstance(home.path()).Acquire(); });
    ShutDown();
    ASSERT_TRUE(freeWhileEnding.has_value());
    EXPECT_FALSE(*freeWhileEnding);
    EXPECT_EQ(StoredVisiblePage(), uint32_t(kCmdRouteEdit));
    EXPECT_TRUE(SingleInstance(home.path()).Acquire());
}

TEST_F(AppShellTest, ShutdownDestroysThePagesAndTheWindow) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    QPointer<MainWindow> window = shell->Window();
    QPointer<ToolPage> ping = shell->Page(kCmdPing);
    QPointer<ToolPage> shares = shell->Page(kCmdShareFolder);
    ShutDown();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(ping.isNull());
    EXPECT_TRUE(shares.isNull());
    // The hub no longer delivers to the Ping page.
    HubEvent event;
    event.type = HubEvent::kPingAddress;
    EXPECT_FALSE(hub.Deliver(event));
}

}  // namespace
