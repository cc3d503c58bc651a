#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "CDlgPing.h"
#include "CommandId.h"
#include "EventHub.h"
#include "HistoryChanged.h"
#include "IntSetting.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "SlowResolver.h"
#include "StringSetting.h"
#include "ToolPageTable.h"

namespace {

const uint32_t kHost = inet_addr("198.51.100.20");

IcmpEcho::Reply Echo(uint32_t ms) {
    IcmpEcho::Reply r;
    r.source = kHost;
    r.status = IcmpEcho::kSuccess;
    r.roundTripMs = ms;
    r.ttl = 64;
    r.dataSize = 32;
    return r;
}

// The page on the fake platform, with a settings store of its own (the process-wide one,
// emptied) and a hub that delivers at once. No test ever presses "Ping" on the default
// hosts: each sets a lab address first, and the fake IcmpEcho answers.
class CDlgPingTest : public ::testing::Test {
  protected:
    CDlgPingTest() {
        SettingsStore::Instance().Clear();
        // The page offers public host names while its history is empty; here they are lab
        // addresses, so even a stray press of "Ping" looks nothing up outside the lab.
        StringSetting("Options", "PingDefaultHost1", "").Set("198.51.100.21");
        StringSetting("Options", "PingDefaultHost2", "").Set("198.51.100.22");
        table.RegisterPage(kCmdPing, QIcon(), "Ping", ToolPageTable::kHideBar | ToolPageTable::kShowBar, nullptr);
        SetHistoryChangedHook([this](const QString& section) { changedSections.push_back(section); });
    }
    ~CDlgPingTest() override {
        page.reset();
        SetHistoryChangedHook({});
        SettingsStore::Instance().Clear();
    }

    void Open() {
        page = std::make_unique<CDlgPing>(table, hub);
        page->Runner().SetTickInterval(1);
    }

    template <class T>
    T* Find(const char* name) {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    QString Output() { return Find<QPlainTextEdit>("output")->toPlainText(); }
    QPushButton* Button() { return Find<QPushButton>("ping"); }

    // Types the address, unticks the look-ups, presses "Ping".
    void PingWithoutLookups(const QString& address, bool loop, int count = 4) {
        Find<QComboBox>("address")->setEditText(address);
        Find<QCheckBox>("resolve")->setChecked(false);
        (loop ? Find<QRadioButton>("loopMode") : Find<QRadioButton>("countMode"))->setChecked(true);
        Find<QSpinBox>("count")->setValue(count);
        Button()->click();
    }

    bool WaitUntilStopped(int ms = 10000) {
        return QTest::qWaitFor([&] { return !page->Runner().Busy(); }, ms);
    }

    ScopedPlatform platform;
    EventHub hub;
    ToolPageTable table;
    std::unique_ptr<CDlgPing> page;
    std::vector<QString> changedSections;
};

}  // namespace

TEST_F(CDlgPingTest, OpensWithItsSettingsAndTheDefaultHosts) {
    StringSetting("Options", "PingDefaultHost1", "").Set("first.lab");
    StringSetting("Options", "PingDefaultHost2", "").Set("second.lab");
    IntSetting("Options", "PingNoLoop", 0).Set(1075);
    IntSetting("Options", "PingSizeSelIndex", 0).Set(9);  // out of range: the first size
    IntSetting("Options", "PingCheckMac", 0).Set(0);
    Open();
    auto* address = Find<QComboBox>("address");
    ASSERT_EQ(address->count(), 2);
    EXPECT_EQ(address->currentText(), "second.lab");
    EXPECT_EQ(address->lineEdit()->maxLength(), 50);
    auto* size = Find<QComboBox>("size");
    ASSERT_EQ(size->count(), 6);
    EXPECT_EQ(size->itemText(0), "32 bytes");
    EXPECT_EQ(size->itemText(5), "1024 bytes");
    EXPECT_EQ(size->currentIndex(), 0);
    EXPECT_TRUE(Find<QRadioButton>("loopMode")->isChecked());
    EXPECT_FALSE(Find<QSpinBox>("count")->isEnabled());
    EXPECT_EQ(Find<QSpinBox>("count")->value(), 4);
    EXPECT_EQ(Find<QSpinBox>("timeout")->value(), 1);
    EXPECT_FALSE(Find<QLineEdit>("mac")->isEnabled());
    EXPECT_EQ(Button()->text(), "Ping");
    EXPECT_EQ(Text("tx"), "Tx: 0");
    EXPECT_EQ(Text("min"), "Min: 0");
    EXPECT_TRUE(platform.icmp.requests.empty());

    // What the user chose is stored when the page goes.
    Find<QRadioButton>("countMode")->setChecked(true);
    Find<QSpinBox>("count")->setValue(7);
    size->setCurrentIndex(3);
    page.reset();
    EXPECT_EQ(IntSetting("Options", "PingNoLoop", 0).Get(), 1074u);
    EXPECT_EQ(IntSetting("Options", "PingCount", 0).Get(), 7u);
    EXPECT_EQ(IntSetting("Options", "PingSizeSelIndex", 0).Get(), 3u);
    EXPECT_EQ(StringSetting("HostNameIPList", "PingSel", "").Get(), "second.lab");
}

TEST_F(CDlgPingTest, CountFourSendsFourThenShowsPing) {
    Open();
    page->Runner().SetTickInterval(100);  // time to look at the page while it runs
    platform.icmp.replies = {Echo(5), Echo(7), Echo(3), Echo(9)};
    PingWithoutLookups("198.51.100.20", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button()->text() == "Stop"; }, 5000));
    EXPECT_FALSE(Find<QComboBox>("address")->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>("loopMode")->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>("countMode")->isEnabled());
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(platform.icmp.requests.size(), 4u);
    EXPECT_EQ(Button()->text(), "Ping");
    EXPECT_TRUE(Find<QComboBox>("address")->isEnabled());
    EXPECT_EQ(Output(),
              "Reply from 198.51.100.20: bytes=32 time=5ms TTL=64\n"
              "Reply from 198.51.100.20: bytes=32 time=7ms TTL=64\n"
              "Reply from 198.51.100.20: bytes=32 time=3ms TTL=64\n"
              "Reply from 198.51.100.20: bytes=32 time=9ms TTL=64");
    EXPECT_EQ(Text("tx"), "Tx: 4");
    EXPECT_EQ(Text("avg"), "Avg: 6");
    // The address went into the shared history, and the other pages were told.
    EXPECT_EQ(changedSections, std::vector<QString>{"HostNameIPList"});
    EXPECT_EQ(StringSetting("HostNameIPList", "PingSel", "").Get(), "198.51.100.20");
}

TEST_F(CDlgPingTest, ZeroRoundTripShowsUnderTenAndMinZeroComesWithTheNextTimedReply) {
    Open();
    platform.icmp.replies = {Echo(8), Echo(0), Echo(0), Echo(6)};
    PingWithoutLookups("198.51.100.20", false, 2);
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_TRUE(Output().endsWith("Reply from 198.51.100.20: bytes=32 time<10ms TTL=64"));
    EXPECT_EQ(Text("min"), "Min: 8");
    EXPECT_EQ(Text("avg"), "Avg: 8");
    EXPECT_EQ(Text("rx"), "Rx: 2");

    Button()->click();  // a new run: counters from zero, the labels as they were
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(Text("min"), "Min: 0");
    EXPECT_EQ(Text("avg"), "Avg: 3");
}

TEST_F(CDlgPingTest, OutputIsClearedAfter49RequestsWhileCountersGoOn) {
    // 49 requests time out, then the host answers. Scripted before the run: the runner
    // ticks every millisecond and would send more while a test re-scripts.
    std::vector<IcmpEcho::Reply> replies(49, IcmpEcho::Reply{});
    replies.insert(replies.end(), 100, Echo(2));
    platform.icmp.Script(replies);
    Open();
    PingWithoutLookups("198.51.100.20", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text("tx") == "Tx: 51"; }, 20000));
    Button()->click();
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_FALSE(Output().contains("Request timed out."));
    EXPECT_TRUE(Output().startsWith("Reply from 198.51.100.20: bytes=32 time=2ms TTL=64"));
    EXPECT_EQ(Text("lost"), "Lost: 49");
    EXPECT_EQ(Button()->text(), "Ping");
}

TEST_F(CDlgPingTest, HubEventSixShowsThePageAndPingsTheAddress) {
    Open();
    IntSetting("Options", "PingCount", 0).Set(1);
    Find<QCheckBox>("resolve")->setChecked(false);
    Find<QSpinBox>("count")->setValue(1);
    platform.icmp.replies = {Echo(4)};
    HubEvent e;
    e.type = HubEvent::kPingAddress;
    e.param = inet_addr("203.0.113.7");
    ASSERT_TRUE(hub.Deliver(e));
    EXPECT_EQ(table.CurrentWindow(), page.get());
    EXPECT_EQ(Find<QComboBox>("address")->currentText(), "203.0.113.7");
    ASSERT_TRUE(WaitUntilStopped());
    ASSERT_EQ(platform.icmp.requests.size(), 1u);
    EXPECT_EQ(platform.icmp.requests[0].destination, inet_addr("203.0.113.7"));

    // A second address while a loop runs: the run stops and starts again on it.
    Find<QRadioButton>("loopMode")->setChecked(true);
    e.param = inet_addr("203.0.113.8");
    ASSERT_TRUE(hub.Deliver(e));
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.icmp.Requests().size() >= 3; }, 5000));
    e.param = inet_addr("203.0.113.9");
    ASSERT_TRUE(hub.Deliver(e));
    const size_t before = platform.icmp.Requests().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.icmp.Requests().size() >= before + 2; }, 5000));
    Button()->click();
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(platform.icmp.Requests().back().destination, inet_addr("203.0.113.9"));
    EXPECT_EQ(Button()->text(), "Ping");
}

TEST_F(CDlgPingTest, MessagesForEmptyAndUnresolvableAddresses) {
    Open();
    Find<QComboBox>("address")->setEditText("");
    Button()->click();
    ASSERT_EQ(platform.ui.boxes.size(), 1u);
    EXPECT_EQ(platform.ui.boxes[0].text, "Please enter a host name or IP address.");
    EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Information);

    PingWithoutLookups("10.20.30.", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.ui.boxes.size() == 2; }, 5000));
    EXPECT_EQ(platform.ui.boxes[1].text, "Can not resolve the name to IP Address.");
    EXPECT_EQ(platform.ui.boxes[1].icon, UiServices::Icon::Error);
    EXPECT_EQ(Button()->text(), "Ping");
    EXPECT_TRUE(platform.icmp.requests.empty());
}

TEST_F(CDlgPingTest, RefusedIcmpIsShownOnce) {
    Open();
    IcmpEcho::Reply refused;
    refused.status = IcmpEcho::kGeneralFailure;
    refused.systemError = Error::System(EPERM);
    refused.socketRefused = true;
    platform.icmp.replies = {refused};
    PingWithoutLookups("198.51.100.20", true);
    ASSERT_TRUE(WaitUntilStopped());
    ASSERT_EQ(platform.ui.boxes.size(), 1u);
    EXPECT_TRUE(platform.ui.boxes[0].text.contains("CAP_NET_RAW"));
    EXPECT_EQ(platform.icmp.requests.size(), 1u);
    EXPECT_EQ(Output(), "");
}

TEST_F(CDlgPingTest, HistoryReloadsWhenAnotherPageSavedIt) {
    Open();
    StringSetting("HostNameIPList", "0", "").Set("traced.lab");
    auto* address = Find<QComboBox>("address");
    address->setEditText("typed.lab");
    HubEvent e;
    e.type = HubEvent::kHistoryChanged;
    e.text = "OtherList";
    hub.Deliver(e);
    EXPECT_EQ(address->findText("traced.lab"), -1);
    e.text = "HostNameIPList";
    hub.Deliver(e);
    EXPECT_NE(address->findText("traced.lab"), -1);
    EXPECT_EQ(address->currentText(), "typed.lab");
}

TEST_F(CDlgPingTest, EnterMovesTheFocusToPing) {
    Open();
    table.ShowPageByCommand(kCmdPing);
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto* edit = Find<QComboBox>("address")->lineEdit();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(Button()->hasFocus());
    EXPECT_TRUE(platform.icmp.requests.empty());
}

// A name server that takes two seconds holds the runner, never the window: the page
// answers all along and pings once the address arrives.
TEST_F(CDlgPingTest, ASlowLookUpNeverHoldsTheWindow) {
    SlowResolver slow;
    slow.addresses["target.lab"] = kHost;
    slow.held.emplace();
    Platform::Current().resolver = &slow;
    Open();
    platform.icmp.replies = {Echo(1)};
    {
        StallWatch watch;
        // Clicked from the event loop, so that a click which blocked would stall the watch.
        QTimer::singleShot(0, page.get(), [&] { PingWithoutLookups("target.lab", false, 1); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.held->Calls() == 1; }, 5000));
        QTest::qWait(2000);
        EXPECT_LT(watch.LongestMs(), 200);
    }
    EXPECT_FALSE(Button()->isEnabled()) << "the page waits for the address";
    EXPECT_EQ(platform.ui.waitDepth, 1);
    slow.held->Release();
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(platform.icmp.Requests().size(), 1u);
    EXPECT_EQ(Button()->text(), "Ping");
    EXPECT_EQ(platform.ui.waitDepth, 0);
    page.reset();
}
