/*
 * Tests the port-monitor page on the fake platform: the list it fills from the socket tables, when
 * Disconnect is enabled, how a reset runs on a runner while the UI keeps going and then removes
 * its row, the HTML report, the auto-refresh timer with its stored seconds, and the column widths
 * on first show. The fixture gives every test five fake rows and an emptied process-wide settings
 * store; Open builds the page and reads the tables at once. When the held call is set, a reset is
 * frozen inside the fake until the test releases it, and it must be released before the page goes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "CDlgPortMonitor.h"
#include "CommandId.h"
#include "EventHub.h"
#include "IntSetting.h"
#include "PageShowEvent.h"
#include "ProgramFolder.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "SocketRows.h"
#include "StallWatch.h"
#include "ToolPageTable.h"

namespace {

// The stored auto-refresh seconds, default 30; the page shows this value and writes the box's text
// back to it when destroyed.
const IntSetting kSeconds{"Options", "PMAutoRefrshTime", 30};

// The page on the fake platform with a settings store of its own (the process-wide one,
// emptied).
class CDlgPortMonitorTest : public ::testing::Test {
  protected:
    CDlgPortMonitorTest() {
        // Cleared first so that seconds saved by an earlier test's page cannot change this test's
        // start.
        SettingsStore::Instance().Clear();
        table.RegisterPage(kCmdPortMonitor, QIcon(), "Port Monitor", ToolPageTable::kHideBar | ToolPageTable::kShowBar,
                           nullptr);
        // After sorting these show as row 0 TCP listener, rows 1 and 2 the IPv4 connections, row 3
        // TCPv6 (the IPv4-mapped addresses make it an IPv6 socket) and row 4 UDP; the tests index
        // rows by that order.
        platform.sockets.rows = {
            TcpRow("", 22, "", 0, SocketTable::kListen),
            TcpRow("198.51.100.101", 40000, "198.51.100.60", 80, SocketTable::kEstablished),
            TcpRow("198.51.100.101", 40001, "198.51.100.60", 80, SocketTable::kTimeWait),
            TcpRow("::ffff:198.51.100.101", 8080, "::ffff:198.51.100.60", 50000, SocketTable::kEstablished),
            UdpRow("", 53),
        };
    }
    ~CDlgPortMonitorTest() override {
        // A reset still held would outlive the page's runner and find no fake.
        if (held) {
            held->Release();
        }
        // The page goes before the store is cleared, so the seconds it saves on destruction do not
        // reach the next test.
        page.reset();
        SettingsStore::Instance().Clear();
    }

    // A page that is only constructed reads nothing until it is shown, so tests that need rows
    // without a show event go through here.
    void Open() {
        page = std::make_unique<CDlgPortMonitor>(table, hub);
        page->Refresh();
    }

    template <class T>
    T* Find(const char* name) {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTreeWidget* List() { return Find<QTreeWidget>("list"); }
    QString Header() { return List()->headerItem()->text(0); }
    void Select(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }
    bool DisconnectEnabled() { return Find<QPushButton>("disconnect")->isEnabled(); }
    // Clicks Disconnect and waits for the reset's outcome.
    void PressDisconnect() {
        Find<QPushButton>("disconnect")->click();
        // The click only starts the reset; Busy stays true until the runner reports, so the wait
        // is what makes the outcome visible to the assertions that follow.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->Busy(); }, 5000));
    }
    void SetSeconds(const QString& text) { Find<QLineEdit>("seconds")->setText(text); }
    QCheckBox* AutoRefresh() { return Find<QCheckBox>("autoRefresh"); }

    ScopedPlatform platform;
    EventHub hub;
    ToolPageTable table;
    std::unique_ptr<CDlgPortMonitor> page;
    std::optional<HeldCall> held;  // holds the fake's resets when set
};

}  // namespace

// Only established TCP rows of either family enable Disconnect; a listener, TIME_WAIT or UDP row
// leaves it off. The last case comes back to row 1 after disabled rows to show the button turns on
// again.
TEST_F(CDlgPortMonitorTest, DisconnectIsEnabledOnlyForEstablishedTcpRows) {
    Open();
    ASSERT_EQ(List()->topLevelItemCount(), 5);
    EXPECT_EQ(Header(), "Protocol - 5");
    EXPECT_FALSE(DisconnectEnabled()) << "nothing selected";
    struct Case {
        int row;
        const char* protocol;
        const char* state;
        bool enabled;
    } cases[] = {
        {0, "TCP", "Listen", false},     {1, "TCP", "Establish", true}, {2, "TCP", "TIME_WAIT", false},
        {3, "TCPv6", "Establish", true}, {4, "UDP", "", false},         {1, "TCP", "Establish", true},
    };
    for (const Case& c : cases) {
        Select(c.row);
        const QTreeWidgetItem* item = List()->topLevelItem(c.row);
        EXPECT_EQ(item->text(0), c.protocol);
        EXPECT_EQ(item->text(5), c.state);
        EXPECT_EQ(DisconnectEnabled(), c.enabled) << c.row;
    }
    // A refresh empties the selection and disables it again.
    page->Refresh();
    EXPECT_FALSE(DisconnectEnabled());
}

// Success takes the row out with no message box; a system refusal shows an error box with the
// reason on its own line and keeps the row; a connection already gone from the table gives the
// not-connected box. waitDepth back at 0 means each wait cursor was taken down.
TEST_F(CDlgPortMonitorTest, DisconnectRemovesTheRowOrSaysWhyNot) {
    Open();
    Select(1);
    PressDisconnect();
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
    EXPECT_EQ(List()->topLevelItemCount(), 4);
    EXPECT_EQ(Header(), "Protocol - 4");
    EXPECT_EQ(List()->topLevelItem(1)->text(5), "TIME_WAIT");

    // Row 1 was removed above, so the TCPv6 row has moved from index 3 to 2.
    Select(2);  // the TCPv6 connection, which the system refuses to reset
    platform.sockets.destroyError = Error::System(EPERM);
    PressDisconnect();
    ASSERT_EQ(platform.ui.boxes.size(), 1);
    EXPECT_EQ(platform.ui.boxes[0].text, "Error closing connection.\nDisconnect needs root");
    EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Error);
    EXPECT_EQ(List()->topLevelItemCount(), 4);
    EXPECT_TRUE(DisconnectEnabled()) << "the row is still there to try again";

    platform.sockets.rows.clear();  // it closed meanwhile
    PressDisconnect();
    ASSERT_EQ(platform.ui.boxes.size(), 2);
    EXPECT_EQ(platform.ui.boxes[1].text, "Error closing connection,the port is not connected");
    EXPECT_EQ(platform.ui.boxes[1].icon, UiServices::Icon::Error);
    EXPECT_EQ(List()->topLevelItemCount(), 4);
    EXPECT_EQ(platform.ui.waitDepth, 0);
}

// The fake's reset holds on the runner thread, so the page stays busy while the UI goes on. The
// removed row is found by value, not by the index it had when clicked, and StallWatch shows the
// event loop was never blocked for 200 ms or more.
TEST_F(CDlgPortMonitorTest, DisconnectWaitsOnTheRunnerAndTakesItsRowFromTheListAsItIsThen) {
    platform.sockets.onDestroy = [this] { held->Hold(); };
    Open();
    Select(1);
    // Copied by value now, because the refresh below shifts every index after the new row.
    const SocketTable::Row chosen = page->Engine().Rows()[1];
    held.emplace();
    StallWatch watch;
    // Clicked from the event loop, so that a click which blocked would stall the watch.
    QTimer::singleShot(0, page.get(), [&] { Find<QPushButton>("disconnect")->click(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->Calls() == 1; }, 5000));
    EXPECT_TRUE(page->Busy());
    EXPECT_FALSE(DisconnectEnabled());
    EXPECT_EQ(platform.ui.waitDepth, 1);

    // A refresh meanwhile puts a new connection before the chosen one; selecting it
    // leaves Disconnect disabled, and a call sends nothing more.
    platform.sockets.rows.push_back(TcpRow("198.51.100.100", 40000, "198.51.100.60", 80, SocketTable::kEstablished));
    // The new connection's local address sorts before the chosen one's, pushing the chosen row
    // from index 1 to 2.
    page->Refresh();
    ASSERT_EQ(List()->topLevelItemCount(), 6);
    Select(1);
    EXPECT_FALSE(DisconnectEnabled());
    page->Disconnect();
    // Gives any second reset two seconds to reach the fake before checking that only one came.
    QTest::qWait(2000);
    EXPECT_EQ(held->Calls(), 1);
    EXPECT_TRUE(platform.ui.boxes.isEmpty());

    held->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Busy(); }, 5000));
    QTest::qWait(30);  // a tick after the outcome too
    EXPECT_LT(watch.LongestMs(), 200);
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
    EXPECT_EQ(platform.ui.waitDepth, 0);
    // The chosen row went, wherever the refresh had put it; the new one stayed.
    EXPECT_EQ(std::ranges::count(page->Engine().Rows(), chosen), 0);
    ASSERT_EQ(List()->topLevelItemCount(), 5);
    EXPECT_EQ(Header(), "Protocol - 5");
    EXPECT_EQ(List()->topLevelItem(1)->text(1), "198.51.100.100");
    EXPECT_EQ(List()->topLevelItem(2)->text(5), "TIME_WAIT");
    EXPECT_TRUE(DisconnectEnabled());
}

// With no rows the header carries no count, and the report keeps its title but has no rule, since
// rules only come with rows; the report is written to the program folder and handed to the shell
// to open.
TEST_F(CDlgPortMonitorTest, AnEmptyListKeepsProtocolAndItsReportHasNoRuleAfterTheHead) {
    platform.sockets.rows.clear();
    Open();
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    EXPECT_EQ(Header(), "Protocol");
    Find<QPushButton>("report")->click();
    const QString path = ProgramFile("TCP_UDPPortStateReport.html");
    EXPECT_TRUE(platform.shell.opened.contains(path)) << platform.shell.opened.join(' ').toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("TCP/UDP Port State"));
    EXPECT_FALSE(text.contains("<HR SIZE=\"1\">"));
    EXPECT_EQ(platform.ui.waitDepth, 0);
}

// The timer runs only while the box is checked, with seconds times 1000 taken at the moment of
// checking. Each tick refreshes and asks the shell once to keep the machine awake. Unchecking
// stops the timer and disables the seconds box.
TEST_F(CDlgPortMonitorTest, AutoRefreshRunsOnTheSecondsReadWhenTheBoxIsChecked) {
    kSeconds.Set(30);
    Open();
    QLineEdit* seconds = Find<QLineEdit>("seconds");
    const QTimer& timer = page->RefreshTimer();
    EXPECT_EQ(seconds->text(), "30");
    EXPECT_FALSE(seconds->isEnabled());
    EXPECT_FALSE(timer.isActive());

    AutoRefresh()->click();
    EXPECT_TRUE(seconds->isEnabled());
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 30000);

    // The tick refreshes (each table read once more) and keeps the machine awake.
    const int reads = platform.sockets.reads;
    platform.sockets.rows.push_back(UdpRow("", 67));
    page->TimerTick();
    // Four reads: one per socket table, as a full refresh does.
    EXPECT_EQ(platform.sockets.reads, reads + 4);
    EXPECT_EQ(platform.shell.keepAwakeCalls, 1);
    EXPECT_EQ(List()->topLevelItemCount(), 6);

    // New seconds count only from the next check.
    SetSeconds("5");
    EXPECT_EQ(timer.interval(), 30000);
    AutoRefresh()->click();
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(seconds->isEnabled());
    AutoRefresh()->click();
    EXPECT_EQ(timer.interval(), 5000);
    AutoRefresh()->click();

    // The seconds as entered are kept when the page goes.
    page.reset();
    EXPECT_EQ(kSeconds.Get(), 5u);
}

// Both "0" and an empty box are refused with a warning; the box is unchecked again, the timer
// never starts and no keep-awake call is made.
TEST_F(CDlgPortMonitorTest, SecondsBelowOneAreRefused) {
    Open();
    for (const char* text : {"0", ""}) {
        SetSeconds(text);
        AutoRefresh()->click();
        EXPECT_FALSE(page->RefreshTimer().isActive()) << text;
        EXPECT_FALSE(AutoRefresh()->isChecked()) << text;
    }
    ASSERT_EQ(platform.ui.boxes.size(), 2);
    EXPECT_EQ(platform.ui.boxes[0].text, "Please enter an integer between 1 and 2147483.");
    EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Warning);
    EXPECT_EQ(platform.shell.keepAwakeCalls, 0);
}

// The show event fills an empty list (four reads) and shares the viewport width less 10 among the
// columns. For a share w of 460: 153, 166, 306, 166, 306, 184 at least, wider where a heading
// needs it.
TEST_F(CDlgPortMonitorTest, ShowingThePageFillsAnEmptyListAndSharesOutTheWidth) {
    page = std::make_unique<CDlgPortMonitor>(table, hub);
    EXPECT_EQ(platform.sockets.reads, 0) << "nothing is read before the page shows";
    page->resize(480, 640);
    PageShowEvent shown(true);
    QCoreApplication::sendEvent(page.get(), &shown);
    EXPECT_EQ(List()->topLevelItemCount(), 5);
    EXPECT_EQ(platform.sockets.reads, 4);

    const int w = List()->viewport()->width() - 10;
    const int widths[] = {w / 3, w / 3 + 13, 2 * w / 3, w / 3 + 13, 2 * w / 3, 2 * w / 5};
    for (int k = 0; k < 6; ++k) {
        // A share narrower than its heading widens to the heading.
        EXPECT_GE(List()->columnWidth(k), widths[k]) << k;
    }

    // Shown again with rows, it keeps them until Refresh.
    QCoreApplication::sendEvent(page.get(), &shown);
    // The second show finds rows and reads nothing; only Refresh reads again.
    EXPECT_EQ(platform.sockets.reads, 4);
    Find<QPushButton>("refresh")->click();
    EXPECT_EQ(platform.sockets.reads, 8);
}
