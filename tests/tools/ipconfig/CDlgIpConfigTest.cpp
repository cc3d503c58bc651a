#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <optional>

#include "CDlgIpConfig.h"
#include "CommandId.h"
#include "EventHub.h"
#include "HistoryChanged.h"
#include "ProgramFolder.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "StallWatch.h"
#include "ToolPageTable.h"

namespace {

AdapterInfo Adapter(const char* name, uint32_t index, const char* address) {
    AdapterInfo a;
    a.name = name;
    a.index = index;
    a.mac = {0x08, 0x00, 0x09, 0x4C, 0x41, uint8_t(index)};
    a.currentAddress = {address, "255.255.255.128"};
    a.addressList = {a.currentAddress};
    return a;
}

// A network manager that reaches the lease only by disconnecting the adapter: release and
// renew change nothing and say so; the disconnects asked for are recorded.
class WholeAdapterIpHelper : public FakeIpHelper {
  public:
    WholeAdapterIpHelper() { dhcpError = Error::Documented(kErrorWholeAdapter); }
    Error DisconnectAdapter(uint32_t index, const std::string& name, bool renew) override {
        disconnects.push_back({renew, index, name});
        return {};
    }
    std::vector<Call> disconnects;
};

// Records the address-changed events the hub delivers.
struct AddressChangedCounter : HubSubscriber {
    bool OnHubEvent(const HubEvent& event) override {
        events += event.type == HubEvent::kAddressChanged;
        return true;
    }
    int events = 0;
};

// The page on the fake platform with a settings store of its own (the process-wide one,
// emptied) and a hub whose owner delivers posted events on this thread.
class CDlgIpConfigTest : public ::testing::Test {
  protected:
    CDlgIpConfigTest() {
        SettingsStore::Instance().Clear();
        table.RegisterPage(kCmdIpConfig, QIcon(), "IP Config", ToolPageTable::kHideBar | ToolPageTable::kShowBar,
                           nullptr);
        SetHistoryChangedHook([this](const QString& section) { changedSections.push_back(section); });
        hub.SetOwner(&owner);
        hub.Subscribe(HubEvent::kAddressChanged, &counter);

        // eth0: the "0.0.0.0" only adapter, no DHCP, no WINS. eth1: DHCP and WINS.
        AdapterInfo none = Adapter("eth0", 2, "0.0.0.0");
        AdapterInfo dhcp = Adapter("eth1", 3, "198.51.100.101");
        dhcp.description = "Office";
        dhcp.ipv6Addresses = {"2001:db8::65"};
        dhcp.dhcpEnabled = true;
        dhcp.dhcpServer = {"198.51.100.1", ""};
        dhcp.gatewayList = {{"198.51.100.1", ""}, {"0.0.0.0", ""}};
        dhcp.haveWins = true;
        dhcp.primaryWins = {"198.51.100.3", ""};
        dhcp.secondaryWins = {"198.51.100.4", ""};
        helper.adapters = {none, dhcp};
        helper.perAdapter[3] = {false, false, {"198.51.100.53", "198.51.100.54", "2001:db8::53"}};
    }
    ~CDlgIpConfigTest() override {
        page.reset();
        hub.Unsubscribe(HubEvent::kAddressChanged, &counter);
        hub.SetOwner(nullptr);
        SetHistoryChangedHook({});
        SettingsStore::Instance().Clear();
    }

    void Open() {
        page = std::make_unique<CDlgIpConfig>(table, hub);
        page->SetRenewTickInterval(1);
        QCoreApplication::processEvents();  // the refresh the page posts to itself
    }

    template <class T>
    T* Find(const char* name) {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Field(const char* name) { return Find<QLineEdit>(name)->text(); }
    QString Box(const char* name) { return Find<QPlainTextEdit>(name)->toPlainText(); }
    QComboBox* Adapters() { return Find<QComboBox>("adapter"); }
    void Press(const char* button) { Find<QPushButton>(button)->click(); }
    // Release and Renew end on the runner.
    void AwaitDhcp() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Runner().DhcpBusy(); }, 20000));
    }
    void Select(int index) {
        Adapters()->setCurrentIndex(index);
        emit Adapters()->activated(index);
    }
    QStringList History() {
        QStringList list;
        SettingsSection& section = SettingsStore::Instance().Section("HostNameIPList");
        for (int i = 0; i < 100; ++i) {
            QString text;
            if (section.GetString(QString::number(i), &text)) {
                list.append(text);
            }
        }
        return list;
    }

    ScopedPlatform platform;
    FakeIpHelper& helper = platform.ipHelper;
    QObject owner;
    EventHub hub;
    ToolPageTable table;
    AddressChangedCounter counter;
    QStringList changedSections;
    std::unique_ptr<CDlgIpConfig> page;
};

}  // namespace

TEST_F(CDlgIpConfigTest, FieldsFollowThePageRulesAndTheReportListsWhatTheBoxesLeaveOut) {
    Open();
    ASSERT_EQ(Adapters()->count(), 2);
    EXPECT_EQ(Adapters()->itemText(0), "eth0");
    EXPECT_EQ(Adapters()->itemText(1), "eth1-Office");
    EXPECT_EQ(Adapters()->currentIndex(), 0);
    EXPECT_EQ(Field("mac"), "08-00-09-4C-41-02");
    EXPECT_EQ(Field("vendor"), "Hewlett Packard");
    EXPECT_EQ(Box("addresses"), "");  // its only address is "0.0.0.0"
    EXPECT_EQ(Field("dhcp"), "Not Enabled");
    EXPECT_EQ(Field("winsPrimary"), "None");
    EXPECT_EQ(Field("winsSecondary"), "None");

    Select(1);
    EXPECT_EQ(Box("addresses"), "198.51.100.101\n2001:db8::65");  // IPv6 after IPv4
    EXPECT_EQ(Field("subnetMask"), "255.255.255.128");
    EXPECT_EQ(Box("gateways"), "198.51.100.1");                           // "0.0.0.0" left out
    EXPECT_EQ(Box("dns"), "198.51.100.53\n198.51.100.54\n2001:db8::53");  // IPv6 after IPv4
    EXPECT_EQ(Field("dhcp"), "198.51.100.1");
    EXPECT_EQ(Field("winsPrimary"), "198.51.100.3");
    EXPECT_EQ(Field("winsSecondary"), "198.51.100.4");

    Press("report");
    const QString path = ProgramFile("IPReport.html");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    const qsizetype eth0 = html.indexOf("Adapter Name: eth0");
    const qsizetype eth1 = html.indexOf("Adapter Name: eth1");
    ASSERT_GT(eth0, 0);
    ASSERT_GT(eth1, eth0);
    const QString first = html.mid(eth0, eth1 - eth0);
    EXPECT_TRUE(first.contains("IP Address: 0.0.0.0")) << first.toStdString();
    EXPECT_TRUE(first.contains("WINS Server: No")) << first.toStdString();
    EXPECT_TRUE(first.contains("DHCP Enabled: No")) << first.toStdString();
    EXPECT_FALSE(first.contains("Lease")) << first.toStdString();
    EXPECT_EQ(platform.shell.opened, QStringList({path}));
    EXPECT_EQ(platform.ui.waitDepth, 0);
    EXPECT_EQ(Adapters()->currentIndex(), 1);  // the report's refresh kept the selection
}

TEST_F(CDlgIpConfigTest, ShowingAnAdapterSeedsTheHistoryOnce) {
    const struct {
        const char* what;
        QStringList history;  // before the page shows eth1
        QStringList after;
        bool notified;
    } cases[] = {
        {"empty: DNS servers, gateways and the DHCP server in that order",
         {},
         {"198.51.100.53", "198.51.100.54", "198.51.100.1", "0.0.0.0"},
         true},
        {"every address there already",
         {"0.0.0.0", "198.51.100.1", "198.51.100.54", "198.51.100.53"},
         {"0.0.0.0", "198.51.100.1", "198.51.100.54", "198.51.100.53"},
         false},
        {"full", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsStore::Instance().Clear();
        SettingsSection& section = SettingsStore::Instance().Section("HostNameIPList");
        QStringList history = c.history;
        QStringList after = c.after;
        if (QString(c.what) == "full") {
            for (int i = 0; i < 100; ++i) {
                history.append(QString("203.0.113.%1").arg(i));
            }
            after = history;
        }
        for (qsizetype i = 0; i < history.size(); ++i) {
            section.SetString(QString::number(i), history[i]);
        }
        std::swap(helper.adapters[0], helper.adapters[1]);  // eth1 first: shown on opening
        Open();
        std::swap(helper.adapters[0], helper.adapters[1]);
        EXPECT_EQ(History(), after);
        EXPECT_EQ(!changedSections.isEmpty(), c.notified);
        for (const QString& s : changedSections) {
            EXPECT_EQ(s, "HostNameIPList");
        }
        changedSections.clear();
        page.reset();
    }
}

TEST_F(CDlgIpConfigTest, ReleaseKeepsTheSelectedAdapterAndAFailedReadEmptiesThePage) {
    Open();
    Select(1);
    Press("release");
    AwaitDhcp();
    ASSERT_EQ(helper.calls.size(), 1u);
    EXPECT_FALSE(helper.calls[0].renew);
    EXPECT_EQ(helper.calls[0].name, "eth1");
    EXPECT_EQ(Adapters()->currentIndex(), 1);
    EXPECT_EQ(Field("dhcp"), "198.51.100.1");

    // The selected adapter went away: the first one is shown.
    helper.adapters.pop_back();
    Press("refresh");
    EXPECT_EQ(Adapters()->count(), 1);
    EXPECT_EQ(Adapters()->currentIndex(), 0);
    EXPECT_EQ(Field("dhcp"), "Not Enabled");

    helper.adaptersError = Error::System(EIO);
    Press("refresh");
    EXPECT_EQ(Adapters()->count(), 0);
    for (const char* field : {"mac", "vendor", "dhcp", "winsPrimary", "winsSecondary", "subnetMask"}) {
        EXPECT_EQ(Field(field), "") << field;
    }
    EXPECT_EQ(Box("addresses") + Box("gateways") + Box("dns"), "");
    Press("release");  // no adapter: nothing to release
    EXPECT_EQ(helper.calls.size(), 1u);
}

TEST_F(CDlgIpConfigTest, RenewWaitsUpTo22TicksKeepingTheMachineAwake) {
    // eth0 selected, no IPv4 address; its IPv6 link-local address is no end of the wait.
    helper.adapters[0].ipv6Addresses = {"fe80::a00:9ff:fe4c:4102"};
    Open();
    // The second time the desktop refuses the idle lock: the wait is the same.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        platform.shell.refuse = refused;
        platform.shell.keepAwakeCalls = 0;
        helper.calls.clear();
        Press("renew");
        EXPECT_TRUE(page->RenewWaiting());
        EXPECT_EQ(platform.ui.waitDepth, 1);
        AwaitDhcp();
        ASSERT_EQ(helper.calls.size(), 2u);
        EXPECT_FALSE(helper.calls[0].renew);
        EXPECT_TRUE(helper.calls[1].renew);
        EXPECT_EQ(helper.calls[1].name, "eth0");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->RenewWaiting(); }, 20000));
        EXPECT_EQ(platform.shell.keepAwakeCalls, 22);  // 21 counted ticks and the last one
        EXPECT_EQ(platform.ui.waitDepth, 0);
    }
    platform.shell.refuse = false;

    // The address comes back: the next tick ends the wait. A restart counts anew and
    // never stacks the cursor.
    page->SetRenewTickInterval(60000);
    page->StartRenewWait();
    page->StartRenewWait();
    EXPECT_EQ(platform.ui.waitDepth, 1);
    helper.adapters[0].currentAddress = helper.adapters[0].addressList[0] = {"198.51.100.102", "255.255.255.128"};
    Press("refresh");
    page->SetRenewTickInterval(1);
    platform.shell.keepAwakeCalls = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->RenewWaiting(); }, 5000));
    EXPECT_EQ(platform.shell.keepAwakeCalls, 1);
    EXPECT_EQ(platform.ui.waitDepth, 0);
    page->StopRenewWait();  // idle: nothing to stop
    EXPECT_EQ(platform.ui.waitDepth, 0);
}

TEST_F(CDlgIpConfigTest, ReleaseAndRenewWaitOnTheRunnerWhileTheWindowKeepsTicking) {
    std::optional<HeldCall> held;
    helper.onDhcp = [&held] { held->Hold(); };
    Open();
    Select(1);
    page->SetRenewTickInterval(60000);
    for (const char* button : {"release", "renew"}) {
        SCOPED_TRACE(button);
        const bool renew = std::strcmp(button, "renew") == 0;
        helper.calls.clear();
        held.emplace();
        StallWatch watch;
        // Clicked from the event loop, so that a click which blocked would stall the watch.
        QTimer::singleShot(0, page.get(), [&] { Press(button); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return held->Calls() == 1; }, 5000));

        // Held as a DHCP client waiting for its server holds it: the buttons wait, the
        // address from before the release still shows, and the renew wait runs already.
        EXPECT_FALSE(Find<QPushButton>("release")->isEnabled());
        EXPECT_FALSE(Find<QPushButton>("renew")->isEnabled());
        EXPECT_EQ(platform.ui.waitDepth, 1);
        EXPECT_EQ(page->RenewWaiting(), renew);
        EXPECT_EQ(Box("addresses"), "198.51.100.101\n2001:db8::65");
        Press("release");
        QTest::qWait(2000);
        EXPECT_EQ(held->Calls(), 1);

        held->Release();
        AwaitDhcp();
        QTest::qWait(30);  // a tick after the outcome too
        EXPECT_LT(watch.LongestMs(), 200);
        ASSERT_EQ(helper.calls.size(), renew ? 2u : 1u);
        EXPECT_EQ(helper.calls.back().renew, renew);
        EXPECT_EQ(Adapters()->currentIndex(), 1);
        EXPECT_TRUE(Find<QPushButton>("release")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>("renew")->isEnabled());
        EXPECT_EQ(platform.ui.waitDepth, renew ? 1 : 0);
        EXPECT_TRUE(platform.ui.boxes.isEmpty()) << "the lease alone went: nothing to ask";
        page->StopRenewWait();
        EXPECT_EQ(platform.ui.waitDepth, 0);
    }
}

// Where the lease goes only with the whole adapter, Release and Renew do nothing on their
// own: the page says what a disconnect would do and does it only when the user agrees.
TEST_F(CDlgIpConfigTest, ALeaseThatOnlyADisconnectReachesIsAskedFor) {
    WholeAdapterIpHelper whole;
    whole.adapters = helper.adapters;
    whole.perAdapter = helper.perAdapter;
    Platform::Current().ipHelper = &whole;
    Open();
    Select(1);
    page->SetRenewTickInterval(60000);
    struct Case {
        const char* button;
        UiServices::Answer answer;
    };
    for (const Case c : {Case{"release", UiServices::Answer::No}, Case{"release", UiServices::Answer::Yes},
                         Case{"renew", UiServices::Answer::No}, Case{"renew", UiServices::Answer::Yes}}) {
        const bool renew = std::strcmp(c.button, "renew") == 0;
        const bool yes = c.answer == UiServices::Answer::Yes;
        SCOPED_TRACE(std::string(c.button) + (yes ? " yes" : " no"));
        whole.calls.clear();
        whole.disconnects.clear();
        platform.ui.boxes.clear();
        platform.ui.answers = {c.answer};
        Press(c.button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !platform.ui.boxes.isEmpty(); }, 20000));
        AwaitDhcp();
        ASSERT_EQ(platform.ui.boxes.size(), 1);
        EXPECT_EQ(platform.ui.boxes[0].text,
                  renew ? "The network manager renews the DHCP lease of eth1 only by disconnecting eth1 and connecting "
                          "it again: its other addresses, IPv6 ones too, are gone meanwhile.\n\n"
                          "Disconnect and connect eth1?"
                        : "The network manager gives the DHCP lease of eth1 back only by disconnecting eth1: its other "
                          "addresses, IPv6 ones too, go with it until Renew.\n\nDisconnect eth1?");
        EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Question);
        EXPECT_EQ(platform.ui.boxes[0].buttons, UiServices::Buttons::YesNo);
        // The lease alone was asked for first, as a release (and a renew) without a question.
        ASSERT_EQ(whole.calls.size(), renew ? 2u : 1u);
        EXPECT_EQ(whole.calls.back().renew, renew);
        if (yes) {
            ASSERT_EQ(whole.disconnects.size(), 1u);
            EXPECT_EQ(whole.disconnects[0].renew, renew);
            EXPECT_EQ(whole.disconnects[0].name, "eth1");
            EXPECT_EQ(whole.disconnects[0].index, 3u);
        } else {
            EXPECT_TRUE(whole.disconnects.empty());
        }
        // A renew that goes ahead waits for its address; the rest waits for nothing.
        EXPECT_EQ(page->RenewWaiting(), renew && yes);
        EXPECT_EQ(platform.ui.waitDepth, renew && yes ? 1 : 0);
        EXPECT_TRUE(Find<QPushButton>("release")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>("renew")->isEnabled());
        EXPECT_EQ(platform.ui.boxes.size(), 1) << "asked once";
        page->StopRenewWait();
    }
    page.reset();
    Platform::Current().ipHelper = &helper;
}

TEST_F(CDlgIpConfigTest, TheWatcherRefreshesPostsTheAddressChangeAndFollowsNetworkCards) {
    Open();
    ASSERT_TRUE(page->Runner().Watching());
    helper.adapters[0].currentAddress = helper.adapters[0].addressList[0] = {"198.51.100.102", "255.255.255.128"};
    helper.notice->Notify({.addresses = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box("addresses") == QString("198.51.100.102"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.events == 1; }, 5000));

    // A card that appears starts the renew wait, one that goes away stops it; neither
    // is an address change.
    page->SetRenewTickInterval(60000);
    helper.notice->Notify({.linkAdded = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->RenewWaiting(); }, 5000));
    helper.adapters.pop_back();
    helper.notice->Notify({.linkRemoved = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->RenewWaiting(); }, 5000));
    EXPECT_EQ(Adapters()->count(), 1);
    EXPECT_EQ(counter.events, 1);

    // The page goes away at once, its watcher with it.
    QElapsedTimer clock;
    clock.start();
    page.reset();
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(CDlgIpConfigTest, WithoutAddressNoticesThePageStillWorks) {
    helper.noticeError = Error::System(EPERM);
    Open();
    EXPECT_FALSE(page->Runner().Watching());
    EXPECT_EQ(Adapters()->count(), 2);
    helper.adapters[0].currentAddress = helper.adapters[0].addressList[0] = {"198.51.100.102", "255.255.255.128"};
    Press("refresh");
    EXPECT_EQ(Box("addresses"), "198.51.100.102");
}

TEST_F(CDlgIpConfigTest, SettingsStartsTheFirstInstalledNetworkSettingsOrSaysNotFound) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    Open();

    Press("settings");
    ASSERT_EQ(platform.ui.boxes.size(), 1);
    EXPECT_EQ(platform.ui.boxes[0].text, QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_TRUE(platform.shell.started.isEmpty());

    // Both installed: the connection editor comes first.
    for (const char* name : {"systemsettings", "gnome-control-center"}) {
        QFile program(bin.filePath(name));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    Press("settings");
    ASSERT_EQ(platform.shell.started.size(), 1);
    EXPECT_EQ(platform.shell.started[0], QStringList({bin.filePath("gnome-control-center"), "network"}));
    EXPECT_EQ(platform.ui.boxes.size(), 1);
    qputenv("PATH", savedPath);
}
