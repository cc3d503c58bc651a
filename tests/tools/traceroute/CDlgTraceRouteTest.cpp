#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "CDlgTraceRoute.h"
#include "CommandId.h"
#include "EventHub.h"
#include "HistoryChanged.h"
#include "IntSetting.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "StringSetting.h"
#include "ToolPageTable.h"
#include "TraceReplies.h"
#include "TraceText.h"

namespace {

// Keeps the ping requests the page posts.
class PingCatcher : public HubSubscriber {
  public:
    bool OnHubEvent(const HubEvent& event) override {
        addresses.push_back(uint32_t(event.param));
        return true;
    }
    std::vector<uint32_t> addresses;
};

// The page on the fake platform with its own settings; the default hosts are lab
// addresses, and every test types a lab address before it presses "Tracert".
class CDlgTraceRouteTest : public ::testing::Test {
  protected:
    CDlgTraceRouteTest() {
        SettingsStore::Instance().Clear();
        StringSetting("Options", "TRDefaultHost1", "").Set("203.0.113.161");
        StringSetting("Options", "TRDefaultHost2", "").Set("203.0.113.162");
        table.RegisterPage(kCmdTraceRoute, QIcon(), "Trace Route", ToolPageTable::kHideBar | ToolPageTable::kShowBar,
                           nullptr);
        hub.SetOwner(&owner);
        hub.Subscribe(HubEvent::kPingAddress, &pings);
        SetHistoryChangedHook([this](const QString& section) { changedSections.push_back(section); });
        platform.resolver.names[kRouter] = "gw.alpha.lab";
    }
    ~CDlgTraceRouteTest() override {
        page.reset();
        hub.Unsubscribe(HubEvent::kPingAddress, &pings);
        hub.SetOwner(nullptr);
        SetHistoryChangedHook({});
        SettingsStore::Instance().Clear();
    }

    void Open() { page = std::make_unique<CDlgTraceRoute>(table, hub); }

    template <class T>
    T* Find(const char* name) {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* Tracert() { return Find<QPushButton>("tracert"); }
    QTreeWidget* List() { return Find<QTreeWidget>("hops"); }

    // A two-hop trace to the target with the options as they are on the page.
    bool TraceTwoHops() {
        platform.icmp.Script({Answer(kRouter, IcmpEcho::kTtlExpiredTransit, 0),
                              Answer(kRouter, IcmpEcho::kTtlExpiredTransit, 2), IcmpEcho::Reply{},
                              Answer(kTarget, 0, 3), Answer(kTarget, 0, 4), Answer(kTarget, 0, 5)});
        Find<QComboBox>("address")->setEditText("203.0.113.162");
        Tracert()->click();
        return QTest::qWaitFor([&] { return !page->Runner().Busy(); }, 10000);
    }

    std::vector<QString> Column(int column) {
        std::vector<QString> texts;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            texts.push_back(List()->topLevelItem(i)->text(column));
        }
        return texts;
    }
    std::vector<int> Icons() {
        std::vector<int> icons;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            icons.push_back(List()->topLevelItem(i)->data(0, CDlgTraceRoute::kIconRole).toInt());
        }
        return icons;
    }

    ScopedPlatform platform;
    QObject owner;
    EventHub hub;
    PingCatcher pings;
    ToolPageTable table;
    std::unique_ptr<CDlgTraceRoute> page;
    std::vector<QString> changedSections;
};

}  // namespace

TEST_F(CDlgTraceRouteTest, OpensWithItsSettingsAndStoresThem) {
    IntSetting("Options", "TRHostName", 0).Set(0);
    IntSetting("Options", "TRTimeout", 0).Set(7);
    Open();
    EXPECT_EQ(Find<QComboBox>("address")->currentText(), "203.0.113.162");
    EXPECT_FALSE(Find<QCheckBox>("hostName")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("whois")->isEnabled()) << "whois needs the host names";
    EXPECT_EQ(Find<QSpinBox>("timeout")->value(), 7);
    EXPECT_EQ(Find<QSpinBox>("maxHop")->value(), 30);
    EXPECT_FALSE(Find<QPushButton>("ping")->isEnabled());
    EXPECT_EQ(List()->headerItem()->text(5), "Location");
    Find<QCheckBox>("hostName")->setChecked(true);
    EXPECT_TRUE(Find<QCheckBox>("whois")->isEnabled());
    Find<QSpinBox>("maxHop")->setValue(12);
    page.reset();
    EXPECT_EQ(IntSetting("Options", "TRHostName", 0).Get(), 1u);
    EXPECT_EQ(IntSetting("Options", "TRHopes", 0).Get(), 12u);
    EXPECT_EQ(StringSetting("HostNameIPList", "TRSelect", "").Get(), "203.0.113.162");
}

TEST_F(CDlgTraceRouteTest, TracesAccumulateFramedAndNumberedUntilCleared) {
    Open();
    ASSERT_TRUE(TraceTwoHops());
    EXPECT_EQ(Tracert()->text(), "Tracert");
    EXPECT_EQ(platform.ui.waitDepth, 0);
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "2", "#1"}));
    EXPECT_EQ(Column(1)[1], "<1 2 *");
    EXPECT_EQ(Column(2)[2], "203.0.113.162");
    EXPECT_EQ(Column(3)[1], "gw.alpha.lab");
    EXPECT_EQ(Column(3)[2], "N/A");
    EXPECT_TRUE(Column(1)[0].startsWith("@ "));
    EXPECT_EQ(Icons(), (std::vector<int>{17, 19, 18, 22}));
    EXPECT_EQ(changedSections, std::vector<QString>{"HostNameIPList"});

    ASSERT_TRUE(TraceTwoHops());
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "2", "#1", "", "#2", "1", "2", "#2"}));
    EXPECT_EQ(Icons()[4], -1) << "the separator has no icon";
    EXPECT_EQ(Column(3)[6], "gw.alpha.lab") << "annotations land in the second trace's rows";

    Find<QPushButton>("clear")->click();
    ASSERT_TRUE(TraceTwoHops());
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "2", "#1"}));
}

TEST_F(CDlgTraceRouteTest, PingTakesTheSelectedHopsAddressOnly) {
    Open();
    platform.resolver.names.clear();
    ASSERT_TRUE(TraceTwoHops());
    platform.icmp.Script({});  // every probe times out: a silent hop
    Find<QSpinBox>("maxHop")->setValue(1);
    Find<QSpinBox>("timeout")->setValue(1);
    Tracert()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Runner().Busy(); }, 10000));
    auto* ping = Find<QPushButton>("ping");
    struct Case {
        int row;
        bool enabled;
        std::vector<uint32_t> pinged;
    };
    const Case cases[] = {
        {0, false, {}},        // start row
        {3, false, {}},        // end row
        {4, false, {}},        // separator
        {2, true, {kTarget}},  // a hop
        {6, true, {}},         // a silent hop: its status text names no address
    };
    for (const Case& c : cases) {
        pings.addresses.clear();
        List()->setCurrentItem(List()->topLevelItem(c.row));
        EXPECT_EQ(ping->isEnabled(), c.enabled) << c.row;
        page->PingSelected();
        QTest::qWait(20);
        EXPECT_EQ(pings.addresses, c.pinged) << c.row;
    }
    EXPECT_EQ(List()->topLevelItem(6)->text(2), "request timeout");
    EXPECT_EQ(List()->topLevelItem(6)->data(0, CDlgTraceRoute::kIconRole).toInt(), 21);
}

TEST_F(CDlgTraceRouteTest, RefusedInputsSayWhyAndStartNothing) {
    Open();
    struct Case {
        const char* address;
        int timeout;
        int maxHop;
        const char* message;
    };
    const Case cases[] = {
        {"203.0.113.162", 0, 30, "Please enter an integer between 1 and 30."},
        {"203.0.113.162", 31, 30, "Please enter an integer between 1 and 30."},
        {"203.0.113.162", 4, 101, "Please enter an integer between 0 and 100."},
        {"", 4, 30, "The address can not be empty!"},
        {"no-such-host.lab", 4, 30, "Invalidate host name or IP address!"},
    };
    for (const Case& c : cases) {
        platform.ui.boxes.clear();
        Find<QComboBox>("address")->setEditText(c.address);
        Find<QSpinBox>("timeout")->setValue(c.timeout);
        Find<QSpinBox>("maxHop")->setValue(c.maxHop);
        Tracert()->click();
        ASSERT_EQ(platform.ui.boxes.size(), 1) << c.message;
        EXPECT_EQ(platform.ui.boxes[0].text, c.message);
        EXPECT_EQ(Tracert()->text(), "Tracert");
        EXPECT_FALSE(page->Runner().Busy());
        EXPECT_EQ(platform.ui.waitDepth, 0);
    }
    EXPECT_TRUE(platform.icmp.Requests().empty());
}

TEST_F(CDlgTraceRouteTest, StopShowsTracertAtOnce) {
    Open();
    platform.icmp.Silent(true);
    Find<QComboBox>("address")->setEditText("203.0.113.162");
    Find<QSpinBox>("timeout")->setValue(30);
    Tracert()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform.icmp.Requests().empty(); }, 5000));
    EXPECT_EQ(Tracert()->text(), "Stop");
    Tracert()->click();
    EXPECT_EQ(Tracert()->text(), "Tracert");
    EXPECT_FALSE(page->Runner().Busy());
    EXPECT_EQ(platform.ui.waitDepth, 0);
}
