/*
 * Exercises ToolPageTable through a main window of test pages: registering pages, command items
 * and extra items, switching, hiding and restoring pages, each page's button bar, the page menu,
 * and how menu choices and commands reach pages or owners. The fixture registers eight pages, then
 * Copy Text and Exit as command items and About as an extra item, all owned by a CommandRecorder,
 * and attaches one TestPage per row. VisibilityLog, TestPage and CommandRecorder only record what
 * reaches them, so each test drives the table and then compares those records. Parameterised
 * suites vary the platform code, the table flags and where an extra item is placed.
 */
#include "ToolPageTable.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTapAndHoldGesture>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>
#include <vector>

#include "CommandEvent.h"
#include "CommandId.h"
#include "EventHub.h"
#include "MainWindow.h"
#include "PageButtonBar.h"
#include "PlatformInfo.h"
#include "ScopedPlatform.h"
#include "TestApp.h"
#include "ToolPage.h"

namespace {

// Records show and hide of every watched widget, in the order they happen.
struct VisibilityLog : QObject {
    // Each entry reads "show " or "hide " plus the object name, so a switch from Share Folder to
    // Ping logs {"show Ping", "hide Share Folder"}.
    std::vector<QString> entries;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            entries.push_back((event->type() == QEvent::Show ? "show " : "hide ") + watched->objectName());
        }
        // Returning false only observes: the event still reaches the page, so logging never
        // changes what is tested.
        return false;
    }
};

class TestPage : public ToolPage {
  public:
    TestPage(ToolPageTable& table, EventHub& hub, uint32_t command, const QString& title)
        : ToolPage(table, hub, command, title) {
        // The object name is the title so that VisibilityLog entries name the page.
        setObjectName(title);
        // The label fills the client area and gives the tests a child widget to send key,
        // context-menu and touch events to, so they check events that start below the page itself.
        auto* layout = new QVBoxLayout(Client());
        label = new QLabel(title, Client());
        layout->addWidget(label);
    }
    // One entry per OnPageShown call, in order; a page shown and then hidden holds {true, false}.
    std::vector<bool> notifications;
    // Commands the table hands to the page itself, such as 777, which belongs to no entry.
    std::vector<uint32_t> ownCommands;
    QLabel* label;

  protected:
    void OnPageShown(bool shown) override { notifications.push_back(shown); }
    void OnCommand(uint32_t command) override { ownCommands.push_back(command); }
};

// Stands in for the main window as the owner of command items.
struct CommandRecorder : QObject {
    std::vector<uint32_t> commands;
    bool event(QEvent* event) override {
        // Only CommandEvents are recorded and accepted; everything else goes to QObject as usual.
        if (event->type() == CommandEvent::Type()) {
            commands.push_back(static_cast<CommandEvent*>(event)->Command());
            return true;
        }
        return QObject::event(event);
    }
};

struct PageRow {
    uint32_t command;
    const char* title;
};
// The row order fixes the page indices 0 to 7, which the bar button indices and Page() both rely
// on; Ping is index 3.
const PageRow kRows[] = {
    {kCmdShareFolder, "Share Folder"}, {kCmdIpConfig, "IP Config"},
    {kCmdScanIp, "IP Scan"},           {kCmdPing, "Ping"},
    {kCmdTraceRoute, "Trace Route"},   {kCmdRouteEdit, "Route Edit"},
    {kCmdPortMonitor, "Port Monitor"}, {kCmdWakeOnLan, "Wake on LAN"},
};

// A single pass over pending events; a test whose event is posted on again calls it a second time.
void Drain() {
    QCoreApplication::processEvents();
}

// The table as start-up fills it, with test pages in a main window.
class ToolPageTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        window = std::make_unique<MainWindow>(table, hub);
        // Each page is registered with both bar flags and no owner, so it gets a bar and is not a
        // command item.
        for (const PageRow& row : kRows) {
            table.RegisterPage(row.command, QIcon(), row.title, ToolPageTable::kHideBar | ToolPageTable::kShowBar,
                               nullptr);
        }
        // kSeparator puts a "-" before Copy Text in the menu.
        table.RegisterPage(kCmdCopyText, QIcon(), "Copy Text", ToolPageTable::kCommandItem | ToolPageTable::kSeparator,
                           &owner);
        // An extra item at -2 lands before the last menu entry, so the menu ends "-", "About",
        // "Exit"; as an extra item, it gets no bar button.
        table.RegisterPage(kCmdAbout, QIcon(), "About",
                           ToolPageTable::kExtraItem | ToolPageTable::kAtPosition | ToolPageTable::kSeparator, &owner,
                           -2);
        table.RegisterPage(kCmdExit, QIcon(), "Exit", ToolPageTable::kCommandItem, &owner);
        // Pages are attached only after every entry is registered, so each bar lists them all;
        // `pages` follows kRows, which matches the registration indices.
        for (const PageRow& row : kRows) {
            auto* page = new TestPage(table, hub, row.command, row.title);
            window->AddPage(page);
            pages.push_back(page);
            // One log for all pages, so the relative order of one page's show and another's hide
            // can be checked.
            page->installEventFilter(&log);
        }
    }

    // Valid only for page commands: the table index doubles as the index into `pages`.
    TestPage* Page(uint32_t command) const { return pages[size_t(table.IndexOfCommand(command))]; }

    static std::vector<QString> MenuTexts(const QMenu& menu) {
        std::vector<QString> texts;
        for (const QAction* action : menu.actions()) {
            // A separator becomes "-", and a checked item gets a "*" prefix, as in "*IP Scan".
            texts.push_back(action->isSeparator() ? "-" : action->isChecked() ? "*" + action->text() : action->text());
        }
        return texts;
    }

    ScopedPlatform platform;
    ToolPageTable table;
    EventHub hub;
    CommandRecorder owner;
    VisibilityLog log;
    std::unique_ptr<MainWindow> window;
    std::vector<TestPage*> pages;
};

TEST_F(ToolPageTableTest, AttachedPagesStartHiddenWithABarOfEveryEntry) {
    TestPage* ping = Page(kCmdPing);
    ASSERT_NE(ping->Bar(), nullptr);
    EXPECT_FALSE(ping->isVisibleTo(window.get()));
    EXPECT_FALSE(ping->Bar()->isVisibleTo(ping));
    // Ten buttons: eight pages plus Copy Text and Exit. About, an extra item, has none, so Exit is
    // button 9.
    ASSERT_EQ(ping->Bar()->ButtonCount(), 10);
    EXPECT_EQ(ping->Bar()->Button(3)->toolTip(), "Ping");
    EXPECT_EQ(ping->Bar()->Button(9)->toolTip(), "Exit");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ping->Bar()->Button(i)->isChecked(), i == 3) << i;
    }
    // Attaching to a command that was never registered fails.
    EXPECT_FALSE(table.AttachPage(ping, 12345, true));
}

TEST_F(ToolPageTableTest, SwitchingShowsTheNewPageBeforeHidingTheOldAndNotifiesBoth) {
    ASSERT_TRUE(table.ShowPageByCommand(kCmdShareFolder));
    Drain();
    log.entries.clear();

    ASSERT_TRUE(table.ShowPageByCommand(kCmdPing));
    // The new page is shown before the old one is hidden, so the window is never left without a
    // visible page.
    EXPECT_EQ(log.entries, (std::vector<QString>{"show Ping", "hide Share Folder"}));
    Drain();
    EXPECT_EQ(table.CurrentPage(), table.IndexOfCommand(kCmdPing));
    EXPECT_EQ(window->windowTitle(), "Ping");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Page(kCmdPing)->Bar()->isVisible());
    EXPECT_FALSE(Page(kCmdShareFolder)->Bar()->isVisibleTo(Page(kCmdShareFolder)));
    // Share Folder was notified when first shown and again when replaced.
    EXPECT_EQ(Page(kCmdShareFolder)->notifications, (std::vector<bool>{true, false}));
    EXPECT_EQ(Page(kCmdPing)->notifications, (std::vector<bool>{true}));

    // Choosing the page that is already current only shows it again.
    log.entries.clear();
    ASSERT_TRUE(table.ShowPageByCommand(kCmdPing));
    Drain();
    // Re-showing the current page logs no show or hide, yet OnPageShown(true) is called again.
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(Page(kCmdPing)->notifications, (std::vector<bool>{true, true}));
    EXPECT_TRUE(Page(kCmdPing)->isVisible());

    // A page can also be chosen by its widget, which updates the window title the same way.
    EXPECT_TRUE(table.ShowPageByWindow(Page(kCmdScanIp)));
    EXPECT_EQ(window->windowTitle(), "IP Scan");
}

TEST_F(ToolPageTableTest, ACommandItemSendsItsCommandToItsOwnerAndLeavesThePage) {
    table.ShowPageByCommand(kCmdIpConfig);
    Drain();
    EXPECT_TRUE(table.ShowPage(table.IndexOfCommand(kCmdExit)));
    // A command item posts its command to the owner instead of switching pages, so nothing arrives
    // before the event loop runs and the current page stays IP Config.
    EXPECT_TRUE(owner.commands.empty());  // posted, not sent
    Drain();
    EXPECT_EQ(owner.commands, (std::vector<uint32_t>{kCmdExit}));
    EXPECT_EQ(table.CurrentPage(), table.IndexOfCommand(kCmdIpConfig));
    EXPECT_TRUE(Page(kCmdIpConfig)->isVisible());
}

TEST_F(ToolPageTableTest, RejectsIndicesOutsideTheTableAndPagesNotAttached) {
    // Both -1 and Count() are one step outside the valid range 0..Count()-1.
    EXPECT_FALSE(table.ShowPage(-1));
    EXPECT_FALSE(table.ShowPage(table.Count()));
    EXPECT_FALSE(table.ShowPageByCommand(4242));
    ToolPageTable empty;
    // An entry registered without an attached page cannot be shown, and the current index stays
    // -1.
    empty.RegisterPage(kCmdPing, QIcon(), "Ping", ToolPageTable::kShowBar, nullptr);
    EXPECT_FALSE(empty.ShowPage(0));
    EXPECT_EQ(empty.CurrentPage(), -1);
}

TEST_F(ToolPageTableTest, ABarButtonSwitchesToItsPage) {
    table.ShowPageByCommand(kCmdShareFolder);
    Drain();
    // ButtonOf finds a bar button by command rather than by position.
    Page(kCmdShareFolder)->Bar()->ButtonOf(kCmdWakeOnLan)->click();
    Drain();
    EXPECT_EQ(table.CurrentPage(), table.IndexOfCommand(kCmdWakeOnLan));
    // The old page's own button stays pressed for when it comes back.
    EXPECT_TRUE(Page(kCmdShareFolder)->Bar()->ButtonOf(kCmdShareFolder)->isChecked());
    EXPECT_FALSE(Page(kCmdShareFolder)->Bar()->ButtonOf(kCmdWakeOnLan)->isChecked());

    // Pressing the current page's own button keeps it pressed.
    Page(kCmdWakeOnLan)->Bar()->ButtonOf(kCmdWakeOnLan)->click();
    Drain();
    EXPECT_TRUE(Page(kCmdWakeOnLan)->Bar()->ButtonOf(kCmdWakeOnLan)->isChecked());

    // A command that is no page's goes to the page itself.
    QCoreApplication::postEvent(Page(kCmdWakeOnLan), new CommandEvent(777));
    Drain();
    EXPECT_EQ(Page(kCmdWakeOnLan)->ownCommands, (std::vector<uint32_t>{777}));
}

TEST_F(ToolPageTableTest, HidingTheCurrentPageHidesTheProgramUntilRestored) {
    table.ShowPageByCommand(kCmdTraceRoute);
    Drain();
    // Hiding clears the current index to -1, remembers the page in HiddenPage and hides the whole
    // window.
    table.HideCurrentPage();
    Drain();
    EXPECT_EQ(table.CurrentPage(), -1);
    EXPECT_EQ(table.HiddenPage(), table.IndexOfCommand(kCmdTraceRoute));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Page(kCmdTraceRoute)->notifications, (std::vector<bool>{true, false}));

    table.HideCurrentPage();  // nothing current: nothing happens
    EXPECT_EQ(table.HiddenPage(), table.IndexOfCommand(kCmdTraceRoute));

    // Restoring shows the remembered page again and clears HiddenPage back to -1.
    table.RestorePage();
    Drain();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(table.CurrentPage(), table.IndexOfCommand(kCmdTraceRoute));
    EXPECT_EQ(table.HiddenPage(), -1);
    EXPECT_EQ(window->windowTitle(), "Trace Route");

    // Restoring with the page still current shows it again.
    table.RestorePage();
    EXPECT_EQ(table.CurrentPage(), table.IndexOfCommand(kCmdTraceRoute));
}

struct ShellCase {
    const char* name;
    int platformCode;
    bool handheld;
};

void PrintTo(const ShellCase& c, std::ostream* out) {
    *out << c.name;
}

class EscapeAndCloseTest : public ToolPageTableTest, public ::testing::WithParamInterface<ShellCase> {
  protected:
    void SetUp() override {
        ToolPageTableTest::SetUp();
        // std::exchange installs the case's platform code and keeps the old one for TearDown, so
        // later tests see the real platform.
        savedCode = std::exchange(PlatformInfo::Current().code, GetParam().platformCode);
    }
    void TearDown() override { PlatformInfo::Current().code = savedCode; }
    int savedCode = 0;
};

// A handheld shell hides the program on Escape and on the close button, and a launch
// brings it back. On a desktop, Escape in a field leaves the window alone and the window
// manager's close ends the program without asking, as a closed main window does.
TEST_P(EscapeAndCloseTest, HideTheProgramOnlyOnAHandheld) {
    const bool handheld = GetParam().handheld;
    QSignalSpy closed(window.get(), &MainWindow::Closed);
    table.ShowPageByCommand(kCmdRouteEdit);
    Drain();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is sent to the label, so its handling must work from a child of the page.
    QCoreApplication::sendEvent(Page(kCmdRouteEdit)->label, &escape);
    EXPECT_EQ(table.CurrentPage(), handheld ? -1 : table.IndexOfCommand(kCmdRouteEdit));
    EXPECT_EQ(window->isVisible(), !handheld);
    EXPECT_EQ(closed.count(), 0);

    // On a desktop the page is still current, so restoring only shows it again; on a handheld it
    // brings back the hidden page.
    table.RestorePage();
    ASSERT_TRUE(window->isVisible());
    // Closing on a handheld hides the window and keeps the page in HiddenPage without emitting
    // Closed; on a desktop, Closed fires once and nothing is remembered.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(table.HiddenPage(), handheld ? table.IndexOfCommand(kCmdRouteEdit) : -1);
    EXPECT_EQ(closed.count(), handheld ? 0 : 1);
    // Neither shell asks the user anything: no message box was raised.
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Shells, EscapeAndCloseTest,
                         ::testing::Values(ShellCase{"PhoneShell", 5, true}, ShellCase{"Desktop", 21, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolPageTableTest, RestoringWhenNoPageWasEverShownShowsTheFirstPage) {
    // With nothing current and nothing hidden, restoring falls back to index 0, Share Folder.
    table.RestorePage();
    EXPECT_EQ(table.CurrentPage(), table.IndexOfCommand(kCmdShareFolder));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ToolPageTableTest, TheMenuListsThePagesThenCopyTextAboutAndExit) {
    table.ShowPageByCommand(kCmdScanIp);
    QMenu menu;
    table.BuildPageMenu(menu);
    // Pages come first in registration order, with the current one checked, then Copy Text after
    // its separator, then About placed at -2 before Exit.
    EXPECT_EQ(MenuTexts(menu),
              (std::vector<QString>{"Share Folder", "IP Config", "*IP Scan", "Ping", "Trace Route", "Route Edit",
                                    "Port Monitor", "Wake on LAN", "-", "Copy Text", "-", "About", "Exit"}));
}

TEST_F(ToolPageTableTest, AChosenPageReachesTheCurrentPageAndAnExtraItemItsOwner) {
    table.ShowPageByCommand(kCmdScanIp);
    Drain();
    QMenu menu;
    table.BuildPageMenu(menu);
    auto find = [&](const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return static_cast<QAction*>(nullptr);
    };
    // A page item in the menu switches pages once the posted choice is processed.
    table.PostMenuChoice(find("Port Monitor"));
    Drain();
    EXPECT_EQ(table.CurrentPage(), table.IndexOfCommand(kCmdPortMonitor));

    // About goes straight to its owner, while Copy Text first passes through the page, so About is
    // recorded first even though both were posted together.
    table.PostMenuChoice(find("About"));
    table.PostMenuChoice(find("Copy Text"));
    Drain();
    Drain();  // Copy Text passes through the page first
    EXPECT_EQ(owner.commands, (std::vector<uint32_t>{kCmdAbout, kCmdCopyText}));
}

TEST_F(ToolPageTableTest, ARightClickAnywhereOnAPageOpensTheMenu) {
    table.ShowPageByCommand(kCmdPing);
    Drain();
    std::vector<QString> shown;
    QTimer poll;
    // The timer reads and closes the menu: `shown` is checked right after sendEvent returns, so
    // the menu must have run and been closed while sendEvent was in progress.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = MenuTexts(*popup);
            popup->close();
        }
    });
    poll.start(10);
    QLabel* label = Page(kCmdPing)->label;
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(label, &click);
    // The right-click menu matches the built menu: all 13 entries, with Ping checked at index 3.
    ASSERT_EQ(shown.size(), 13u);
    EXPECT_EQ(shown[3], "*Ping");
    EXPECT_EQ(shown.back(), "Exit");
}

TEST_F(ToolPageTableTest, ALongPressOpensTheMenu) {
    table.ShowPageByCommand(kCmdPing);
    Drain();
    // Shortens the hold needed for a tap-and-hold gesture to 100 ms, so the test does not wait for
    // the default timeout.
    QTapAndHoldGesture::setTimeout(100);
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = true;
            popup->close();
        }
    });
    poll.start(20);
    // The test creates a touch device and deletes it at the end.
    QPointingDevice* touch = QTest::createTouchDevice();
    QLabel* label = Page(kCmdPing)->label;
    // Touch points are given in window coordinates, so the point inside the label is mapped into
    // the window.
    QPoint at = label->mapTo(window.get(), QPoint(3, 3));
    QTest::touchEvent(window.get(), touch).press(0, at);
    // Held until the menu has come and gone, however late the gesture's timer fires.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 5000));
    QTest::touchEvent(window.get(), touch).release(0, at);
    delete touch;
}

struct RegistrationCase {
    const char* name;
    uint32_t flags;
};

class RegistrationLimitTest : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationLimitTest, RefusesTheSeventeenth) {
    ToolPageTable table;
    // Filling one table to kMaxEntries must succeed for every entry; only the next one is refused.
    for (int i = 0; i < ToolPageTable::kMaxEntries; ++i) {
        ASSERT_TRUE(table.RegisterPage(uint32_t(100 + i), QIcon(), "Item", GetParam().flags, nullptr)) << i;
    }
    EXPECT_FALSE(table.RegisterPage(999, QIcon(), "Seventeenth", GetParam().flags, nullptr));
    EXPECT_EQ(table.IndexOfCommand(999), -1);
    // The refused entry is not added, and the two counts together stay at the limit.
    EXPECT_EQ(table.Count() + table.ExtraCount(), ToolPageTable::kMaxEntries);
    // The other table still has room.
    uint32_t other = (GetParam().flags & ToolPageTable::kExtraItem) ? 0u : uint32_t(ToolPageTable::kExtraItem);
    EXPECT_TRUE(table.RegisterPage(1000, QIcon(), "Other", other, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Tables, RegistrationLimitTest,
                         ::testing::Values(RegistrationCase{"Pages", ToolPageTable::kShowBar},
                                           RegistrationCase{"ExtraItems", ToolPageTable::kExtraItem}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ExtraPositionCase {
    const char* name;
    uint32_t flags;
    int position;
    std::vector<QString> expected;
};

class ExtraPositionTest : public ::testing::TestWithParam<ExtraPositionCase> {};

TEST_P(ExtraPositionTest, PlacesExtraItems) {
    TestApp();
    ToolPageTable table;
    // Flags of 0 make plain pages, which still appear in the menu in registration order.
    table.RegisterPage(1, QIcon(), "A", 0, nullptr);
    table.RegisterPage(2, QIcon(), "B", 0, nullptr);
    table.RegisterPage(3, QIcon(), "C", 0, nullptr);
    // The position counts only with kAtPosition: "AppendedAfterSeparator" passes 1 and is still
    // appended.
    table.RegisterPage(9, QIcon(), "X", ToolPageTable::kExtraItem | GetParam().flags, nullptr, GetParam().position);
    QMenu menu;
    table.BuildPageMenu(menu);
    std::vector<QString> texts;
    for (const QAction* action : menu.actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(texts, GetParam().expected);
}

// Negative positions count back from the end, so -1 is after C and -2 before C; out-of-range
// values clamp, so 40 appends and -40 puts X first.
INSTANTIATE_TEST_SUITE_P(
    Positions, ExtraPositionTest,
    ::testing::Values(
        ExtraPositionCase{"Appended", 0, 0, {"A", "B", "C", "X"}},
        ExtraPositionCase{"AppendedAfterSeparator", ToolPageTable::kSeparator, 1, {"A", "B", "C", "-", "X"}},
        ExtraPositionCase{"First", ToolPageTable::kAtPosition, 0, {"X", "A", "B", "C"}},
        ExtraPositionCase{"Second", ToolPageTable::kAtPosition, 1, {"A", "X", "B", "C"}},
        ExtraPositionCase{"MinusOneIsTheEnd", ToolPageTable::kAtPosition, -1, {"A", "B", "C", "X"}},
        ExtraPositionCase{"MinusTwoBeforeTheLast", ToolPageTable::kAtPosition, -2, {"A", "B", "X", "C"}},
        ExtraPositionCase{
            "SeparatorFirst", ToolPageTable::kAtPosition | ToolPageTable::kSeparator, -2, {"A", "B", "-", "X", "C"}},
        ExtraPositionCase{"PastTheEndAppends", ToolPageTable::kAtPosition, 40, {"A", "B", "C", "X"}},
        ExtraPositionCase{"BeforeTheStartIsFirst", ToolPageTable::kAtPosition, -40, {"X", "A", "B", "C"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
