/*
 * Tests the route editing page against a fake platform. Each test fills the fake IP helper's
 * routes and failure settings, opens the page and clicks its buttons. It then checks the list
 * rows, the message boxes the fake UI records, and what the fake route table holds afterwards. The
 * fixture registers the page, installs the fixture adapters, and clears the settings store on both
 * ends, so a value written by one test never reaches the next. Press waits until the page stops
 * being busy, and HeldCall lets a test stop a route change halfway so it can look at the page
 * while it waits.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <optional>

#include "CDlgRouteEdit.h"
#include "CommandId.h"
#include "EventHub.h"
#include "IntSetting.h"
#include "NicVendorTable.h"
#include "ProgramFolder.h"
#include "RouteEditText.h"
#include "RouteFixture.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "StallWatch.h"
#include "ToolPageTable.h"

namespace {

using namespace RouteFixture;
using Icon = UiServices::Icon;

// The page on the fake platform with the fixture's adapters and addresses and a settings
// store of its own.
class CDlgRouteEditTest : public ::testing::Test {
  protected:
    CDlgRouteEditTest() {
        // Cleared before any page exists, so a check box setting left by another test cannot
        // decide this page's first state.
        SettingsStore::Instance().Clear();
        table.RegisterPage(kCmdRouteEdit, QIcon(), "Route Edit", ToolPageTable::kHideBar | ToolPageTable::kShowBar,
                           nullptr);
        Install(platform.ipHelper);
    }
    ~CDlgRouteEditTest() override {
        // A change still held would outlive the page's runner and find no fake.
        if (held) {
            held->Release();
        }
        // The page goes before the store is cleared, because destroying it writes the check box
        // back to the settings (see the settings test); clearing afterwards keeps that write from
        // reaching the next test.
        page.reset();
        SettingsStore::Instance().Clear();
    }

    // Kept apart from the constructor so a test can set routes, errors, hooks and settings before
    // the page is built.
    void Open() { page = std::make_unique<CDlgRouteEdit>(table, hub); }

    template <class T>
    T* Find(const char* name) {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTreeWidget* List() { return Find<QTreeWidget>("routes"); }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    // Clicks `button` and waits until what it sent to the routing table has come back.
    void Press(const char* button) {
        Find<QPushButton>(button)->click();
        // Runs the event loop while it waits, so the page's runner can deliver its result; after
        // five seconds the expectation fails instead of the test hanging.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->Busy(); }, 5000));
    }
    bool AnyButtonEnabled() {
        for (const char* name : {"refresh", "remove", "change", "add", "report"}) {
            if (Find<QPushButton>(name)->isEnabled()) {
                return true;
            }
        }
        return false;
    }
    void Type(const QString& destination, const QString& netmask, const QString& gateway) {
        Edit("destination")->setText(destination);
        Edit("netmask")->setText(netmask);
        Edit("gateway")->setText(gateway);
    }
    // Row `row` of the list, column by column.
    QStringList Row(int row) {
        QStringList texts;
        QTreeWidgetItem* item = List()->topLevelItem(row);
        // A missing row leaves item null, so the loop never runs and an empty list comes back; a
        // comparison with expected columns then fails instead of crashing.
        for (int c = 0; item != nullptr && c < List()->columnCount(); ++c) {
            texts.append(item->text(c));
        }
        return texts;
    }
    // Column 0's header carries the row count, as in "Network Dest - 12", and has no suffix when
    // the list is empty.
    QString Header() { return List()->headerItem()->text(0); }
    QStringList BoxTexts() {
        QStringList texts;
        for (const FakeUiServices::Box& box : platform.ui.boxes) {
            texts.append(box.text);
        }
        return texts;
    }

    ScopedPlatform platform;
    EventHub hub;
    ToolPageTable table;
    std::unique_ptr<CDlgRouteEdit> page;
    std::optional<HeldCall> held;  // holds the fake's route changes when set
};

TEST_F(CDlgRouteEditTest, ChecksTheFieldsInOrderBeforeAddOrChangeTouchTheTable) {
    struct Case {
        const char* destination;
        const char* netmask;
        const char* gateway;
        const char* message;
        const char* focus;  // the field that gets the focus; null: it stays on the list
    };
    const Case cases[] = {
        {"", "", "", RouteEditText::kEnterDestination, "destination"},
        {"", "255.255.255.192", "bad", RouteEditText::kEnterDestination, "destination"},
        {"198.51.100.128", "", "", RouteEditText::kEnterNetmask, "netmask"},
        {"198.51.100.128", "255.255.255.192", "", RouteEditText::kEnterGateway, "gateway"},
        {"lab-router", "255.255.255.192", "203.0.113.1", RouteEditText::kInvalidAddress, nullptr},
        {"198.51.100.128", "255.255.255.256", "203.0.113.1", RouteEditText::kInvalidAddress, nullptr},
        {"198.51.100.128", "255.255.255.192", "203.0", RouteEditText::kInvalidAddress, nullptr},
        {"198.51.100.1280", "255.255.255.192", "203.0.113.1", RouteEditText::kInvalidAddress, nullptr},
        // The address check comes before the mask check, and reads all three fields.
        {"198.51.100.129", "255.255.255.192", "gateway.lab", RouteEditText::kInvalidAddress, nullptr},
        {"198.51.100.129", "255.255.255.192", "203.0.113.1", RouteEditText::kDestinationOutsideMask, "netmask"},
        {"198.51.100.1", "255.255.255.0", "203.0.113.1", RouteEditText::kDestinationOutsideMask, "netmask"},
    };
    // A single route with metric 1 lets every case show, through the last two checks, that neither
    // button added a route or changed this one.
    platform.ipHelper.routes = {Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kWlanIndex, 1)};
    Open();
    for (const char* button : {"add", "change"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(button) + " " + c.destination + " " + c.netmask + " " + c.gateway);
            platform.ui.boxes.clear();
            // Focus goes to the list before each press, so a case with a null focus shows that the
            // page moved it nowhere.
            List()->setFocus();
            Type(c.destination, c.netmask, c.gateway);
            Press(button);
            // Exactly one box per case means the first failing check stops the later ones from
            // adding messages.
            ASSERT_EQ(platform.ui.boxes.size(), 1);
            EXPECT_EQ(platform.ui.boxes[0].text, c.message);
            EXPECT_EQ(platform.ui.boxes[0].icon, Icon::Error);
            EXPECT_EQ(page->focusWidget(), c.focus != nullptr ? static_cast<QWidget*>(Edit(c.focus)) : List());
            ASSERT_EQ(platform.ipHelper.routes.size(), 1u);
            EXPECT_EQ(platform.ipHelper.routes[0].metric[0], 1u);
        }
    }
}

TEST_F(CDlgRouteEditTest, ListsEveryRouteSortedWithItsInterfaceAndAdapter) {
    auto& routes = platform.ipHelper.routes;
    // Seven routes here and five below make twelve. They include loopback, an interface with no
    // IPv4 address, and a metric at the top of the unsigned 32-bit range, which shows as
    // 4294967295.
    routes = {Route("203.0.113.0", "255.255.255.128", "0.0.0.0", kWlanIndex, 0),
              Route("198.51.100.0", "255.255.255.128", "0.0.0.0", kEthIndex, 0),
              Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kWlanIndex, 7),
              Route("198.51.100.64", "255.255.255.192", "0.0.0.0", kBareIndex, 3),
              Route("127.0.0.0", "255.0.0.0", "0.0.0.0", kLoopbackIndex, 0),
              Route("0.0.0.0", "0.0.0.0", "198.51.100.1", kEthIndex, 100),
              Route("0.0.0.0", "0.0.0.0", "203.0.113.1", kWlanIndex, 4294967295u)};
    for (const char* d : {"198.51.100.160", "198.51.100.176", "198.51.100.192", "198.51.100.208", "198.51.100.224"}) {
        routes.push_back(Route(d, "255.255.255.240", "203.0.113.1", kWlanIndex, 1));
    }
    Open();
    page->Refresh();
    // The route table, the address table and the adapters, once each.
    EXPECT_EQ(platform.ipHelper.routeTableReads, 1);
    EXPECT_EQ(platform.ipHelper.addressTableReads, 1);
    EXPECT_EQ(platform.ipHelper.adapterReads, 1);

    // Each row has eight columns: destination, mask, gateway, the interface's address with its
    // index in hex, metric, MAC, adapter name and vendor.
    ASSERT_EQ(List()->topLevelItemCount(), 12);
    EXPECT_EQ(Header(), "Network Dest - 12");
    const QString wlanMac = "08-00-09-4C-41-31";
    // Looked up with NicVendorTable from the adapter's MAC, so the expected vendor text follows
    // that table.
    const QString wlanVendor = NicVendorTable().Lookup(platform.ipHelper.adapters[0].mac.data());
    // Sorted by the text: "198.51.100.128" before "198.51.100.64"; equal ones in table order.
    EXPECT_EQ(Row(0),
              QStringList({"0.0.0.0", "0.0.0.0", "198.51.100.1", "198.51.100.7(0x2)", "100", "00-0C-29-4C-41-30",
                           "eth0", NicVendorTable().Lookup(platform.ipHelper.adapters[1].mac.data())}));
    EXPECT_EQ(Row(1), QStringList({"0.0.0.0", "0.0.0.0", "203.0.113.1", "203.0.113.10(0x5)", "4294967295", wlanMac,
                                   "wlan0", wlanVendor}));
    // An address that no adapter holds shows alone.
    EXPECT_EQ(Row(2), QStringList({"127.0.0.0", "255.0.0.0", "0.0.0.0", "127.0.0.1", "0", "", "", ""}));
    EXPECT_EQ(Row(3)[0], "198.51.100.0");
    EXPECT_EQ(Row(4), QStringList({"198.51.100.128", "255.255.255.192", "203.0.113.1", "203.0.113.10(0x5)", "7",
                                   wlanMac, "wlan0", wlanVendor}));
    EXPECT_EQ(Row(9)[0], "198.51.100.224");
    // An interface without an IPv4 address.
    EXPECT_EQ(Row(10), QStringList({"198.51.100.64", "255.255.255.192", "0.0.0.0", "0.0.0.0", "3", "", "", ""}));
    EXPECT_EQ(Row(11)[0], "203.0.113.0");

    // The first row is selected and in the fields.
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(0));
    // Row 0 is eth0's default route, which comes before wlan0's because equal destinations keep
    // table order, so its gateway fills the field.
    EXPECT_EQ(Edit("gateway")->text(), "198.51.100.1");

    routes.clear();
    page->Refresh();
    EXPECT_EQ(Header(), "Network Dest");
}

TEST_F(CDlgRouteEditTest, AddWithDefaultsLeavesTheInterfaceToTheKernelWithMetricOneAsAStaticRoute) {
    Open();
    // A cleared settings store leaves the box checked, and while it is checked the index field is
    // disabled.
    ASSERT_TRUE(Find<QCheckBox>("useDefault")->isChecked());
    EXPECT_FALSE(Edit("interfaceIndex")->isEnabled());
    // Text typed into the disabled fields is ignored: the route still gets index 0 and metric 1,
    // not 7 and 9.
    Edit("interfaceIndex")->setText("7");
    Edit("metric")->setText("9");
    Type("198.51.100.128", "255.255.255.192", "203.0.113.1");
    Press("add");
    EXPECT_TRUE(platform.ui.boxes.isEmpty()) << BoxTexts().join('|').toStdString();
    ASSERT_EQ(platform.ipHelper.routes.size(), 1u);
    const IpHelper::RouteRow& r = platform.ipHelper.routes[0];
    EXPECT_EQ(r.destination, A("198.51.100.128"));
    EXPECT_EQ(r.mask, A("255.255.255.192"));
    EXPECT_EQ(r.gateway, A("203.0.113.1"));
    EXPECT_EQ(r.interfaceIndex, 0u);
    EXPECT_EQ(r.metric[0], 1u);
    for (int m = 1; m < 5; ++m) {
        EXPECT_EQ(r.metric[m], 0xFFFFFFFFu);
    }
    EXPECT_EQ(r.type, 3u);
    EXPECT_EQ(r.protocol, 3u);
    EXPECT_EQ(r.policy, 0u);
    // The list was read again and shows it.
    EXPECT_EQ(Header(), "Network Dest - 1");
}

TEST_F(CDlgRouteEditTest, ASelectedRowsHexIndexIsTheIndexTheNextAddAndChangeUse) {
    platform.ipHelper.routes = {Route("198.51.100.0", "255.255.255.128", "0.0.0.0", kEthIndex, 5)};
    Open();
    page->Refresh();
    EXPECT_EQ(Edit("destination")->text(), "198.51.100.0");
    EXPECT_EQ(Edit("netmask")->text(), "255.255.255.128");
    EXPECT_EQ(Edit("gateway")->text(), "0.0.0.0");
    EXPECT_EQ(Edit("metric")->text(), "5");
    // The selected route's interface index shows in hexadecimal, so kEthIndex reads 0x2.
    EXPECT_EQ(Edit("interfaceIndex")->text(), "0x2");

    // Unchecking enables both fields, which still hold the selected row's 0x2 and 5.
    Find<QCheckBox>("useDefault")->setChecked(false);
    EXPECT_TRUE(Edit("interfaceIndex")->isEnabled());
    EXPECT_TRUE(Edit("metric")->isEnabled());
    Type("198.51.100.128", "255.255.255.192", "198.51.100.1");
    Press("add");
    ASSERT_EQ(platform.ipHelper.routes.size(), 2u);
    // The adapter the user saw (eth0, 0x2), not the first one (wlan0).
    EXPECT_EQ(platform.ipHelper.routes[1].interfaceIndex, kEthIndex);
    EXPECT_EQ(platform.ipHelper.routes[1].metric[0], 5u);

    // Change to wlan0 by its hexadecimal index, metric in decimal.
    platform.ui.boxes.clear();
    Type("198.51.100.0", "255.255.255.128", "0.0.0.0");
    // 0x5 is read as hexadecimal and 12 as decimal; the destination, mask and gateway match route
    // 0, which Change rewrites.
    Edit("interfaceIndex")->setText("0x5");
    Edit("metric")->setText("12");
    Press("change");
    EXPECT_EQ(BoxTexts(), QStringList{RouteEditText::kChanged});
    EXPECT_EQ(platform.ui.boxes[0].icon, Icon::Information);
    EXPECT_EQ(platform.ipHelper.routes[0].interfaceIndex, kWlanIndex);
    EXPECT_EQ(platform.ipHelper.routes[0].metric[0], 12u);
}

TEST_F(CDlgRouteEditTest, ChangeRewritesEveryMatchingRouteAndSaysWhatHappened) {
    auto& routes = platform.ipHelper.routes;
    // All three routes share destination and mask. The first two also share a gateway and differ
    // in interface and metric, while kept has its own gateway.
    const auto kept = Route("198.51.100.128", "255.255.255.192", "203.0.113.9", kWlanIndex, 3);
    routes = {Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kWlanIndex, 3),
              Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kEthIndex, 4), kept};
    Open();
    page->Refresh();
    const int reads = platform.ipHelper.routeTableReads;

    // Use default: 0 and 0 keep index and metric; each matching route says so.
    Type("198.51.100.128", "255.255.255.192", "203.0.113.1");
    Press("change");
    EXPECT_EQ(BoxTexts(), QStringList({RouteEditText::kChanged, RouteEditText::kChanged}));
    EXPECT_EQ(routes[0].metric[0], 3u);
    EXPECT_EQ(routes[1].interfaceIndex, kEthIndex);
    EXPECT_GT(platform.ipHelper.routeTableReads, reads + 1);  // its own read, then the refresh

    // The gateway is part of the match.
    platform.ui.boxes.clear();
    Type("198.51.100.128", "255.255.255.192", "203.0.113.2");
    Press("change");
    EXPECT_EQ(BoxTexts(), QStringList{RouteEditText::kNoMatchingEntry});

    // Refusals: 87 in the documented words, anything else in the system's.
    Find<QCheckBox>("useDefault")->setChecked(false);
    Edit("metric")->setText("30");
    // With the box unchecked the fields count. The index is left empty and the metric is 30, and
    // the fake refuses with the error set in the loop.
    Edit("interfaceIndex")->setText("");
    Type("198.51.100.128", "255.255.255.192", "203.0.113.9");
    for (const auto& [error, text] : {std::pair{Error::Documented(87), QString("INVALID PARAMETERS")},
                                      std::pair{Error::System(EPERM), Error::System(EPERM).Text()}}) {
        platform.ui.boxes.clear();
        platform.ipHelper.routeChangeError = error;
        const int before = platform.ipHelper.routeTableReads;
        Press("change");
        EXPECT_EQ(BoxTexts(), QStringList{text});
        EXPECT_EQ(platform.ipHelper.routeTableReads, before + 1);  // no refresh after a failure
    }
    EXPECT_TRUE(FakeIpHelper::SameRoute(routes[2], kept));
}

TEST_F(CDlgRouteEditTest, AddFailuresShowTheirWordsAndLeaveTheListAsItWas) {
    Open();
    page->Refresh();
    const struct {
        Error error;
        QString text;
    } cases[] = {{Error::Documented(87), RouteEditText::kCreateInvalidParameter},
                 {Error::Documented(50), RouteEditText::kCreateNotSupported},
                 {Error::System(EPERM), "Operation not permitted"},
                 {Error::System(ENETUNREACH), "Network is unreachable"}};
    for (const auto& c : cases) {
        platform.ui.boxes.clear();
        platform.ipHelper.routeChangeError = c.error;
        const int reads = platform.ipHelper.routeTableReads;
        Type("198.51.100.128", "255.255.255.192", "203.0.113.1");
        Press("add");
        EXPECT_EQ(BoxTexts(), QStringList{c.text});
        EXPECT_EQ(platform.ui.boxes.value(0).icon, Icon::Error);
        // The read count does not move, so a failed add neither reads the table nor refreshes the
        // list.
        EXPECT_EQ(platform.ipHelper.routeTableReads, reads);
    }
}

TEST_F(CDlgRouteEditTest, RemoveTakesEveryRouteToTheDestinationAndShowsWhatIsLeft) {
    auto& routes = platform.ipHelper.routes;
    const auto other = Route("203.0.113.0", "255.255.255.128", "0.0.0.0", kWlanIndex, 0);
    routes = {Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kWlanIndex, 3),
              Route("198.51.100.128", "255.255.255.224", "198.51.100.1", kEthIndex, 4), other};
    Open();
    page->Refresh();
    ASSERT_EQ(List()->topLevelItem(0)->text(0), "198.51.100.128");

    // A route the system keeps stays in the list.
    platform.ipHelper.routeChangeError = Error::System(EPERM);
    // Remove tries both routes to the destination, so the refusal shows twice and the list keeps
    // all three rows.
    Press("remove");
    EXPECT_EQ(BoxTexts(), QStringList({"Operation not permitted", "Operation not permitted"}));
    EXPECT_EQ(Header(), "Network Dest - 3");

    platform.ui.boxes.clear();
    platform.ipHelper.routeChangeError = {};
    List()->setCurrentItem(List()->topLevelItem(1));
    ASSERT_EQ(List()->currentItem()->text(0), "198.51.100.128");
    Press("remove");
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_TRUE(FakeIpHelper::SameRoute(routes[0], other));
    EXPECT_EQ(Header(), "Network Dest - 1");

    // Gone from the table since the list was read.
    routes.push_back(Route("198.51.100.192", "255.255.255.192", "203.0.113.1", kWlanIndex, 1));
    page->Refresh();
    List()->setCurrentItem(List()->topLevelItem(0));
    ASSERT_EQ(List()->currentItem()->text(0), "198.51.100.192");
    // Taken out of the fake behind the page's back, so the list still shows the route when Remove
    // runs.
    routes.pop_back();
    Press("remove");
    EXPECT_EQ(BoxTexts(), QStringList{RouteEditText::kNotInTable});
    // The count is back to 1, so the list was read again after the refusal.
    EXPECT_EQ(Header(), "Network Dest - 1");
}

TEST_F(CDlgRouteEditTest, AddChangeAndRemoveWaitOnTheRunnerWhileTheWindowKeepsAnswering) {
    auto& routes = platform.ipHelper.routes;
    routes = {Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kWlanIndex, 3),
              Route("203.0.113.0", "255.255.255.128", "0.0.0.0", kWlanIndex, 0)};
    // Each route change the fake receives blocks in Hold until the test releases it; held is
    // emplaced again before each case.
    platform.ipHelper.onRouteChange = [this] { held->Hold(); };
    Open();
    page->Refresh();
    const struct {
        const char* button;
        void (CDlgRouteEdit::*action)();
        const char* destination;  // typed for Add and Change, selected for Remove
        QStringList boxes;
        const char* header;
    } cases[] = {
        {"add", &CDlgRouteEdit::Add, "198.51.100.192", {}, "Network Dest - 3"},
        {"change", &CDlgRouteEdit::Change, "198.51.100.128", {RouteEditText::kChanged}, "Network Dest - 3"},
        {"remove", &CDlgRouteEdit::Remove, "198.51.100.128", {}, "Network Dest - 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        platform.ui.boxes.clear();
        Type(c.destination, "255.255.255.192", "203.0.113.1");
        List()->setCurrentItem(List()->findItems(c.destination, Qt::MatchExactly).value(0));
        held.emplace();
        StallWatch watch;
        // Clicked from the event loop, so that a click which blocked would stall the watch.
        QTimer::singleShot(0, page.get(), [&] { Find<QPushButton>(c.button)->click(); });
        // One call reaching the fake means the action has left the page and is now blocked in
        // Hold.
        ASSERT_TRUE(QTest::qWaitFor([&] { return held->Calls() == 1; }, 5000));

        // Held as a password prompt would hold it: the buttons wait, and a second click or
        // call sends nothing more.
        EXPECT_TRUE(page->Busy());
        EXPECT_FALSE(AnyButtonEnabled());
        EXPECT_EQ(platform.ui.waitDepth, 1);
        // This second click and the direct call through the member pointer below must both be
        // refused while the page is busy.
        Find<QPushButton>(c.button)->click();
        (page.get()->*c.action)();
        // Two seconds give any extra call time to reach the fake before Calls is checked again.
        QTest::qWait(2000);
        EXPECT_TRUE(platform.ui.boxes.isEmpty()) << BoxTexts().join('|').toStdString();
        EXPECT_EQ(held->Calls(), 1);

        held->Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Busy(); }, 5000));
        QTest::qWait(30);  // a tick after the outcome too
        // No event loop gap of 200 ms or more, so neither the click nor the held call blocked the
        // window.
        EXPECT_LT(watch.LongestMs(), 200);
        EXPECT_EQ(BoxTexts(), c.boxes);
        // The header count shows that the list was read again after each action, including Add and
        // Remove, which show no box.
        EXPECT_EQ(Header(), c.header);
        EXPECT_TRUE(Find<QPushButton>("add")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>("refresh")->isEnabled());
        EXPECT_EQ(platform.ui.waitDepth, 0);
    }
}

TEST_F(CDlgRouteEditTest, AnAddressChangeRefreshesTheListWhileThePageLives) {
    Open();
    page->Refresh();
    EXPECT_EQ(Header(), "Network Dest");
    platform.ipHelper.routes = {Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kWlanIndex, 1)};
    // Deliver returns true while the page is registered for the event, and the refresh shows the
    // new route at once.
    EXPECT_TRUE(hub.Deliver({HubEvent::kAddressChanged, 0, {}}));
    EXPECT_EQ(Header(), "Network Dest - 1");
    page.reset();
    // Returns false once the page is destroyed, because nothing is registered for the event any
    // more.
    EXPECT_FALSE(hub.Deliver({HubEvent::kAddressChanged, 0, {}}));
}

TEST_F(CDlgRouteEditTest, TheCheckBoxComesFromTheSettingsAndGoesBackToThem) {
    // The default is 1; setting 0 before Open makes the page start unchecked with both fields
    // enabled.
    const IntSetting setting("Options", "RouteEditEnableDefault", 1);
    setting.Set(0);
    Open();
    EXPECT_FALSE(Find<QCheckBox>("useDefault")->isChecked());
    EXPECT_TRUE(Edit("interfaceIndex")->isEnabled());
    EXPECT_TRUE(Edit("metric")->isEnabled());
    Find<QCheckBox>("useDefault")->setChecked(true);
    EXPECT_FALSE(Edit("interfaceIndex")->isEnabled());
    EXPECT_FALSE(Edit("metric")->isEnabled());
    page.reset();
    EXPECT_EQ(setting.Get(), 1u);
}

TEST_F(CDlgRouteEditTest, ReportHoldsEveryRowOrSaysTheTableIsEmpty) {
    Open();
    Press("report");
    // With no routes the report is refused with kTableEmpty, and the shell opens nothing.
    EXPECT_EQ(BoxTexts(), QStringList{RouteEditText::kTableEmpty});
    EXPECT_TRUE(platform.shell.opened.isEmpty());

    platform.ui.boxes.clear();
    // The list is not refreshed here, yet the report holds both routes, so pressing report reads
    // the table again.
    platform.ipHelper.routes = {Route("203.0.113.0", "255.255.255.128", "0.0.0.0", kWlanIndex, 0),
                                Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kBareIndex, 2)};
    Press("report");
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
    const QString path = ProgramFolder() + "/Route Table Report.html";
    ASSERT_TRUE(platform.shell.opened.contains(path)) << platform.shell.opened.join('|').toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains("Route Table Report"));
    const qsizetype first = html.indexOf("Route Table Entry 1/2");
    const qsizetype second = html.indexOf("Route Table Entry 2/2");
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    // In the list's order, every label with its column.
    EXPECT_GT(html.indexOf("198.51.100.128", first), first);
    EXPECT_LT(html.indexOf("198.51.100.128", first), second);
    // Every label appears after the start of entry 2, and after it come wlan0's interface text and
    // MAC.
    for (const char* label : RouteEditText::kReportLabels) {
        EXPECT_GT(html.indexOf(label, second), second) << label;
    }
    EXPECT_GT(html.indexOf("203.0.113.10(0x5)", second), second);
    EXPECT_GT(html.indexOf("08-00-09-4C-41-31", second), second);
}

}  // namespace
