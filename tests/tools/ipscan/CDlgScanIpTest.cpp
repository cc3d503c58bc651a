/*
 * Tests the IP scan page against a fake platform whose adapter list, message boxes, shell and wait
 * depth the tests set and read back. The fixture gives each test its own Wake on LAN file, a
 * cleared settings store and a Listener subscribed to the hub for Wake on LAN and ping events.
 * Open builds the page and installs one FakeScanProbe per kind into its runner, so Open must come
 * before any Find or P call. Tests then drive the probes with Report, ReportPort and Finish, call
 * the runner's Tick to let it notice progress and endings, and check widgets, boxes, hub events,
 * the list file and the report files.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "CDlgScanIp.h"
#include "CommandId.h"
#include "DialogScroller.h"
#include "EventHub.h"
#include "FakeScanProbe.h"
#include "HistoryChanged.h"
#include "PlatformInfo.h"
#include "ProgramFolder.h"
#include "ScanIpText.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "ToolPageTable.h"
#include "WolList.h"

namespace {

using Kind = ScanProbe::Kind;
using Mac = std::array<uint8_t, 6>;

// Builds an Ethernet adapter with a fixed MAC whose current address is also its only listed
// address; an empty address and mask give an adapter that tests then strip of its list.
AdapterInfo Adapter(const char* name, const char* alias, const char* address, const char* mask) {
    AdapterInfo a;
    a.name = name;
    a.description = alias;
    a.type = AdapterInfo::kTypeEthernet;
    a.mac = {0x00, 0x0C, 0x29, 0x4C, 0x41, 0x30};
    a.currentAddress = {address, mask};
    a.addressList = {a.currentAddress};
    return a;
}

// The address is stored in network byte order, as inet_addr returns it, which is the form the
// page's rows and hub events are compared against.
ScanFinding Finding(const char* ip, const QString& name, Mac mac = {}) {
    ScanFinding f;
    f.address = inet_addr(ip);
    f.name = name;
    f.mac = mac;
    return f;
}

// Records the hub events the page posts.
struct Listener : HubSubscriber {
    // Keeps every delivered event in arrival order; events the page posts arrive later, so tests
    // wait briefly before reading the list.
    bool OnHubEvent(const HubEvent& event) override {
        events.push_back(event);
        return true;
    }
    std::vector<HubEvent> events;
};

// The page on the fake platform with fake probes, its own Wake on LAN list and a hub
// that delivers on the test's thread.
class CDlgScanIpTest : public ::testing::Test {
  public:
    // The list file lives in the temporary directory, so no test sees another's entries and the
    // file's existence can be checked afterwards.
    CDlgScanIpTest() : wol(dir.filePath("WOL.txt")) {
        // The page stores what the user typed, so earlier tests would otherwise change the texts a
        // new page opens with.
        SettingsStore::Instance().Clear();
        // The dial-up adapter comes first on purpose: the page must pass over it and open on the
        // second adapter.
        platform.ipHelper.adapters = {Adapter("ppp0", "", "203.0.113.50", "255.255.255.255"),
                                      Adapter("lab0", "Lab adapter", "198.51.100.37", "255.255.255.128")};
        table.RegisterPage(kCmdScanIp, QIcon(), "IP Scan", ToolPageTable::kHideBar | ToolPageTable::kShowBar, nullptr);
        hub.SetOwner(&owner);
        hub.Subscribe(HubEvent::kWolListChanged, &listener);
        hub.Subscribe(HubEvent::kPingAddress, &listener);
        SetHistoryChangedHook([](const QString&) {});
    }
    // The page goes first, while the hub still has its owner and the listener is still subscribed.
    ~CDlgScanIpTest() override {
        page.reset();
        hub.Unsubscribe(HubEvent::kWolListChanged, &listener);
        hub.Unsubscribe(HubEvent::kPingAddress, &listener);
        hub.SetOwner(nullptr);
        SetHistoryChangedHook({});
        SettingsStore::Instance().Clear();
    }

    // The probes are owned by the runner; probes keeps raw pointers that are only valid until page
    // is reset, and the next Open replaces them.
    void Open() {
        page = std::make_unique<CDlgScanIp>(table, hub, nullptr, &wol);
        for (Kind kind : {Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns}) {
            auto probe = std::make_unique<FakeScanProbe>(kind);
            probes[size_t(kind)] = probe.get();
            page->Runner().InstallProbe(std::move(probe));
        }
        page->Runner().SetPacing(0, 1000000);
    }
    // Only valid between Open and the next page.reset.
    FakeScanProbe& P(Kind kind) { return *probes[size_t(kind)]; }

    // On a missing name this records a failure and still returns null, so the caller's next use of
    // the pointer is where the test stops.
    template <class T>
    T* Find(const char* name) {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    QTreeWidget* List() { return Find<QTreeWidget>("hosts"); }
    // The first column's header also carries the named-host count, as in "Name - 2".
    QString Header() { return List()->headerItem()->text(0); }

    // Presses "Scan IP" and lets every ticked probe begin (DNS, ticked by default, is the
    // last of them).
    void StartScan() {
        // Taken before the click so the loop waits for a new Begin on the DNS probe, not one from
        // an earlier scan.
        const size_t before = P(Kind::Dns).beganAt.size();
        Button("scanIp")->click();
        QElapsedTimer waited;
        waited.start();
        // Also leaves at once when the page refuses to start, since Scanning is then false;
        // otherwise it waits up to five seconds for DNS to begin.
        while (page->Runner().Scanning() && P(Kind::Dns).beganAt.size() == before && waited.elapsed() < 5000) {
            QTest::qWait(5);
        }
    }
    // Three hosts: .21 with MAC and name, .30 with MAC only, .100 with a name only.
    void ScanThreeHosts() {
        Open();
        StartScan();
        // Findings from different probes for one address merge into one row: .21 gets its MAC from
        // ARP and its name from DNS.
        P(Kind::Arp).Report(Finding("198.51.100.21", "", Mac{0x00, 0x0C, 0x29, 0x4C, 0x41, 0x21}));
        P(Kind::Dns).Report(Finding("198.51.100.21", "host21.lab"));
        P(Kind::Arp).Report(Finding("198.51.100.30", "", Mac{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01}));
        P(Kind::Dns).Report(Finding("198.51.100.100", "Dut.lab"));
        for (Kind k : {Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns}) {
            P(k).Finish();
        }
        // Finish alone does not end the scan; the tick makes the runner see that every probe is
        // done.
        page->Runner().Tick();
        ASSERT_FALSE(page->Runner().Scanning());
    }
    // Clears first, so afterwards exactly the listed rows are selected.
    void Select(std::initializer_list<int> rows) {
        List()->clearSelection();
        for (int row : rows) {
            List()->topLevelItem(row)->setSelected(true);
        }
    }
    // Texts of every message box the page has shown since the boxes were last cleared, oldest
    // first.
    QStringList Boxes() {
        QStringList texts;
        for (const auto& box : platform.ui.boxes) {
            texts << box.text;
        }
        return texts;
    }

    ScopedPlatform platform;
    QTemporaryDir dir;
    WolList wol;
    ToolPageTable table;
    EventHub hub;
    QObject owner;
    Listener listener;
    std::unique_ptr<CDlgScanIp> page;
    // Indexed by the numeric value of Kind, one slot per kind.
    std::array<FakeScanProbe*, ScanProbe::kKinds> probes{};
};

// The /25 mask of lab0 gives first .1 and last .127 around its own address .37.
TEST_F(CDlgScanIpTest, OpensOnTheFirstAdapterNotNamedPppAndKeepsTheChoiceOnRefresh) {
    Open();
    auto* network = Find<QComboBox>("network");
    ASSERT_EQ(network->count(), 2);
    EXPECT_EQ(network->itemText(1), "lab0-Lab adapter");
    EXPECT_EQ(network->currentIndex(), 1);
    EXPECT_EQ(Find<QComboBox>("first")->currentText(), "198.51.100.1");
    EXPECT_EQ(Find<QComboBox>("last")->currentText(), "198.51.100.127");
    EXPECT_EQ(Find<QComboBox>("ports")->currentText(), "1-80, 81, 82-1024");

    // A /32 dial-up link: its own address alone.
    network->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt only sends for a user's choice, so the
    // test emits it to make the page react.
    emit network->activated(0);
    EXPECT_EQ(Find<QComboBox>("first")->currentText(), "203.0.113.50");
    EXPECT_EQ(Find<QComboBox>("last")->currentText(), "203.0.113.50");
    Button("refresh")->click();
    EXPECT_EQ(network->currentIndex(), 0);
    // Neither a refresh nor an address change moves the choice back to the adapter the page opened
    // on.
    EXPECT_TRUE(hub.Deliver(HubEvent{HubEvent::kAddressChanged, 0, {}}));
    EXPECT_EQ(network->currentIndex(), 0);
}

TEST_F(CDlgScanIpTest, RefusesToStartWithTheRightMessage) {
    struct Case {
        const char* what;
        std::function<void(CDlgScanIpTest&)> setUp;
        QString message;
    };
    // Each case breaks one input and names the single error box the page must show for it.
    const Case cases[] = {
        {"no adapter", [](CDlgScanIpTest& t) { t.platform.ipHelper.adapters.clear(); }, ScanIpText::kNoAddress},
        {"no probe",
         [](CDlgScanIpTest& t) {
             for (const char* box : {"netbios", "arp", "dns", "tcp"}) {
                 t.Find<QCheckBox>(box)->setChecked(false);
             }
         },
         ScanIpText::kNoOptions},
        {"bad text", [](CDlgScanIpTest& t) { t.Find<QComboBox>("first")->setEditText("198.51.100"); },
         ScanIpText::kInvalidAddress},
        {"first above last", [](CDlgScanIpTest& t) { t.Find<QComboBox>("first")->setEditText("198.51.100.200"); },
         ScanIpText::kInvalidAddress},
        {"first 0.0.0.0", [](CDlgScanIpTest& t) { t.Find<QComboBox>("first")->setEditText("0.0.0.0"); },
         ScanIpText::kInvalidAddress},
        {"timeout 0", [](CDlgScanIpTest& t) { t.Find<QSpinBox>("timeout")->setValue(0); },
         "Please enter an integer between 1 and 300."},
        {"timeout 301", [](CDlgScanIpTest& t) { t.Find<QSpinBox>("timeout")->setValue(301); },
         "Please enter an integer between 1 and 300."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for every case, because the no-adapter case empties the list.
        platform.ipHelper.adapters = {Adapter("lab0", "", "198.51.100.37", "255.255.255.128")};
        platform.ui.boxes.clear();
        Open();
        c.setUp(*this);
        // The page read its adapters at Open, before the case emptied the list, so only a refresh
        // makes it see none.
        if (platform.ipHelper.adapters.empty()) {
            Button("refresh")->click();
        }
        StartScan();
        // Exactly one box, with the case's text, and its icon checked next must be the error icon.
        EXPECT_EQ(Boxes(), QStringList{c.message});
        EXPECT_EQ(platform.ui.boxes.value(0).icon, UiServices::Icon::Error);
        EXPECT_FALSE(page->Runner().Scanning());
        // A refused start must not have begun any probe, not even one.
        for (FakeScanProbe* p : probes) {
            EXPECT_TRUE(p->beganAt.empty());
        }
        EXPECT_EQ(Button("scanIp")->text(), "Scan IP");
        page.reset();
        SettingsStore::Instance().Clear();  // the page stored what the case typed
    }
    // One address is a range.
    platform.ui.boxes.clear();
    // First equal to last is accepted and gives a range of one address.
    Open();
    Find<QComboBox>("first")->setEditText("198.51.100.20");
    Find<QComboBox>("last")->setEditText("198.51.100.20");
    StartScan();
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
    EXPECT_TRUE(page->Runner().Scanning());
    EXPECT_EQ(P(Kind::Arp).request.range.Count(), 1u);
}

// Before the scan ends, the button reads Stop, ARP's box is locked and the wait depth is one.
TEST_F(CDlgScanIpTest, ScanShowsMergedRowsAndEndsByItself) {
    Open();
    StartScan();
    EXPECT_EQ(Button("scanIp")->text(), "Stop");
    EXPECT_FALSE(Find<QCheckBox>("arp")->isEnabled());
    EXPECT_EQ(platform.ui.waitDepth, 1);
    EXPECT_EQ(P(Kind::Arp).request.source, inet_addr("198.51.100.37"));
    // The range begins at the adapter's own address, not at the first address of the range.
    EXPECT_EQ(P(Kind::Arp).request.range.Start(), ntohl(inet_addr("198.51.100.37")));
    EXPECT_EQ(Header(), "Name");

    P(Kind::Arp).Report(Finding("198.51.100.21", "", Mac{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01}));
    // A row with no name yet shows a question mark.
    EXPECT_EQ(List()->topLevelItem(0)->text(0), "?");
    EXPECT_EQ(List()->topLevelItem(0)->text(2), "02-00-5E-10-00-01");
    P(Kind::Netbios).Report(Finding("198.51.100.21", "LABPC1"));
    P(Kind::Dns).Report(Finding("198.51.100.21", "host21.lab"));
    P(Kind::Dns).Report(Finding("198.51.100.22", "host22.lab"));
    // After NetBIOS and then DNS name .21, its row shows the NetBIOS name; the header counts two
    // named rows, .21 and .22.
    EXPECT_EQ(List()->topLevelItem(0)->text(0), "LABPC1");
    EXPECT_EQ(Header(), "Name - 2");

    P(Kind::Arp).progress = 50;
    page->Runner().Tick();
    // NetBIOS, ARP and DNS are ticked (TCP is not by default): 50 / 3.
    EXPECT_EQ(Find<QProgressBar>("progress")->value(), 16);
    EXPECT_EQ(Find<QLabel>("percent")->text(), "16%");
    // One probe finishing already unlocks its box and drops the wait depth to zero, before the
    // scan as a whole ends.
    P(Kind::Arp).Finish();
    EXPECT_TRUE(Find<QCheckBox>("arp")->isEnabled());
    EXPECT_EQ(platform.ui.waitDepth, 0);
    for (Kind k : {Kind::Netbios, Kind::Tcp, Kind::Dns}) {
        P(k).Finish();
    }
    // With every probe done, the tick ends the scan and resets the bar and label to zero.
    page->Runner().Tick();
    EXPECT_EQ(Button("scanIp")->text(), "Scan IP");
    EXPECT_EQ(Find<QProgressBar>("progress")->value(), 0);
    EXPECT_EQ(Find<QLabel>("percent")->text(), "0%");
    EXPECT_TRUE(Button("report")->isEnabled());
    EXPECT_EQ(List()->topLevelItemCount(), 2);

    // The next scan starts with an empty list.
    StartScan();
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    EXPECT_EQ(Header(), "Name");
}

TEST_F(CDlgScanIpTest, StopAndAnAddressChangeEndTheScan) {
    Open();
    StartScan();
    // The second click of Scan IP is the Stop press.
    Button("scanIp")->click();
    EXPECT_FALSE(page->Runner().Scanning());
    EXPECT_EQ(Button("scanIp")->text(), "Scan IP");
    EXPECT_GE(P(Kind::Dns).ends, 1);
    EXPECT_EQ(platform.ui.waitDepth, 0);
    StartScan();
    EXPECT_TRUE(page->Runner().Scanning());
    // An address change is handled like Stop and leaves the controls usable again.
    EXPECT_TRUE(hub.Deliver(HubEvent{HubEvent::kAddressChanged, 0, {}}));
    EXPECT_FALSE(page->Runner().Scanning());
    EXPECT_TRUE(Button("scanIp")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>("dns")->isEnabled());
}

TEST_F(CDlgScanIpTest, ButtonsFollowTheSelection) {
    ScanThreeHosts();
    struct Case {
        std::vector<int> rows;
        bool addWol, ping, scanPort;
    };
    // Rows are .21, .30 and .100 in report order; ping needs exactly one row, the other two
    // buttons any row.
    const Case cases[] = {
        {{}, false, false, false},
        {{1}, true, true, true},
        {{0, 2}, true, false, true},
    };
    for (const Case& c : cases) {
        List()->clearSelection();
        for (int row : c.rows) {
            List()->topLevelItem(row)->setSelected(true);
        }
        SCOPED_TRACE(c.rows.size());
        EXPECT_EQ(Button("addWol")->isEnabled(), c.addWol);
        EXPECT_EQ(Button("ping")->isEnabled(), c.ping);
        EXPECT_EQ(Button("scanPort")->isEnabled(), c.scanPort);
    }
    // No port scan while a scan runs.
    StartScan();
    // While a scan runs, a selected row may be pinged but not port scanned.
    P(Kind::Dns).Report(Finding("198.51.100.21", "host21.lab"));
    Select({0});
    EXPECT_FALSE(Button("scanPort")->isEnabled());
    EXPECT_TRUE(Button("ping")->isEnabled());
}

TEST_F(CDlgScanIpTest, SortsByTheColumnsRawValues) {
    ScanThreeHosts();
    auto column = [&](int c) {
        QStringList texts;
        for (int row = 0; row < List()->topLevelItemCount(); ++row) {
            texts << List()->topLevelItem(row)->text(c);
        }
        return texts;
    };
    // Sorting uses the raw address, so .30 comes before .100, unlike a text sort of the addresses.
    emit List()->header()->sectionClicked(1);
    EXPECT_EQ(column(1), QStringList({"198.51.100.21", "198.51.100.30", "198.51.100.100"}));
    emit List()->header()->sectionClicked(1);
    EXPECT_EQ(column(1), QStringList({"198.51.100.100", "198.51.100.30", "198.51.100.21"}));
    // A new column keeps the direction; names compare without case.
    emit List()->header()->sectionClicked(0);
    // The row without a name, shown as "?", sorts lowest and so comes last in descending order.
    EXPECT_EQ(column(0), QStringList({"host21.lab", "Dut.lab", "?"}));
}

TEST_F(CDlgScanIpTest, AddWolAddsTheHostsWithMacAndThenTellsAboutTheOthers) {
    ScanThreeHosts();
    // The mixed selection adds the host with a MAC and then still shows the missing-MAC box for
    // the other.
    Select({0, 2});  // .21 with a MAC, .100 without
    Button("addWol")->click();
    ASSERT_EQ(wol.Entries().size(), 1u);
    const WolEntry& e = wol.Entries()[0];
    EXPECT_EQ(e.name, "host21.lab");
    EXPECT_EQ(e.mac, "00-0C-29-4C-41-21");
    EXPECT_EQ(e.host, "198.51.100.21");
    EXPECT_EQ(e.mask, "255.255.255.128");
    EXPECT_EQ(e.port, 4);
    EXPECT_EQ(e.option, WolEntry::kLocalNetwork);
    EXPECT_TRUE(QFile::exists(wol.Path()));
    EXPECT_EQ(Boxes(), QStringList{ScanIpText::kNoMacForWol});
    // Lets the posted list-changed event reach the listener.
    QTest::qWait(10);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].type, HubEvent::kWolListChanged);

    // Only hosts without a MAC: nothing saved, nothing posted, only the message.
    listener.events.clear();
    platform.ui.boxes.clear();
    Select({2});
    Button("addWol")->click();
    QTest::qWait(10);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(Boxes(), QStringList{ScanIpText::kNoMacForWol});
}

TEST_F(CDlgScanIpTest, PingAndDoubleTapHandTheHostToPing) {
    ScanThreeHosts();
    Select({1});
    Button("ping")->click();
    // The ping button hands over .30 first; the double tap on row 2 sends a second event, whose
    // address is not checked here.
    emit List()->itemDoubleClicked(List()->topLevelItem(2), 0);
    QTest::qWait(10);
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[0].type, HubEvent::kPingAddress);
    EXPECT_EQ(listener.events[0].param, inet_addr("198.51.100.30"));
}

TEST_F(CDlgScanIpTest, ReportWritesBothFilesAndCopiesTheList) {
    ScanThreeHosts();
    Button("report")->click();
    const QString report = ProgramFile(ScanIpText::kReportFile);
    EXPECT_TRUE(platform.shell.opened.contains(report));
    QFile html(report);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(text.contains("Scan Network Report"));
    QString headAndEnd;
    // The head and end alone, built for an empty host list, are the baseline the separator counts
    // are compared against.
    ScanIpText::BuildReport(headAndEnd, {}, false);
    // Three hosts add four separators beyond the head and end.
    EXPECT_EQ(text.count("<HR SIZE=\"1\">") - headAndEnd.count("<HR SIZE=\"1\">"), 4);
    EXPECT_TRUE(text.contains("1/3"));
    EXPECT_FALSE(text.contains("TCP port open"));
    QFile side(ProgramFile(ScanIpText::kReportSideFile));
    ASSERT_TRUE(side.exists());
    // The side file is written even when it has nothing in it.
    EXPECT_EQ(side.size(), 0);
    std::vector<const ScanHost*> rows;
    for (const ScanHost& h : page->Engine().Hosts()) {
        rows.push_back(&h);
    }
    // The clipboard holds exactly the text built from the engine's hosts, in the engine's order.
    EXPECT_EQ(QApplication::clipboard()->text(), ScanIpText::ClipboardText(rows));

    // An empty list: the head and the end alone.
    Button("scanIp")->click();
    Button("scanIp")->click();
    ASSERT_EQ(List()->topLevelItemCount(), 0);
    Button("report")->click();
    html.close();
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString empty = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(empty.contains("Scan Network Report"));
    EXPECT_EQ(empty.count("<HR"), headAndEnd.count("<HR"));
    EXPECT_FALSE(empty.contains("Host Name"));
    // The clipboard is overwritten with the empty list's text, not left with the earlier copy.
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "not the earlier scan's list";
}

TEST_F(CDlgScanIpTest, ScanPortEmptiesTheTcpOpenColumnOfTheRowsItScansAgain) {
    Open();
    Find<QCheckBox>("tcp")->setChecked(true);
    StartScan();
    P(Kind::Tcp).ReportPort(inet_addr("198.51.100.21"), 22);
    P(Kind::Tcp).ReportPort(inet_addr("198.51.100.21"), 80);
    P(Kind::Tcp).ReportPort(inet_addr("198.51.100.30"), 80);
    for (Kind k : {Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns}) {
        P(k).Finish();
    }
    page->Runner().Tick();
    ASSERT_FALSE(page->Runner().Scanning());
    const auto tcpOpen = [&](int row) { return List()->topLevelItem(row)->text(ScanIpText::kTcpOpen); };
    // Row 0 is .21 with ports 22 and 80, row 1 is .30 with port 80.
    ASSERT_EQ(tcpOpen(0), "2");
    ASSERT_EQ(tcpOpen(1), "1");

    Select({0});
    Button("scanPort")->click();
    // The scan started from the port button runs only the TCP probe over the selection.
    ASSERT_TRUE(page->Runner().PortScanOnly());
    EXPECT_EQ(tcpOpen(0), "") << "its ports went with the new scan";
    EXPECT_EQ(tcpOpen(1), "1") << "a row not scanned again keeps its ports";
    // Ports found by the new scan count up again from empty.
    P(Kind::Tcp).ReportPort(inet_addr("198.51.100.21"), 443);
    EXPECT_EQ(tcpOpen(0), "1");
}

TEST_F(CDlgScanIpTest, OpensOnTheFirstAdapterWithAnAddress) {
    // An adapter with neither address nor list entries, placed first in every case below.
    AdapterInfo down = Adapter("eth0", "", "", "");
    down.addressList.clear();
    struct Case {
        const char* what;
        std::vector<AdapterInfo> adapters;
        int chosen;
        const char* first;
    };
    // With no adapter that has an address, the page stays on index 0 and the first address box
    // shows 0.0.0.1.
    const Case cases[] = {
        {"an adapter without an address before one with",
         {down, Adapter("lab0", "", "198.51.100.37", "255.255.255.128")},
         1,
         "198.51.100.1"},
        {"a dial-up link is taken before an adapter without an address",
         {down, Adapter("ppp0", "", "203.0.113.50", "255.255.255.255")},
         1,
         "203.0.113.50"},
        {"no adapter has an address", {down}, 0, "0.0.0.1"},
    };
    for (const Case& c : cases) {
        platform.ipHelper.adapters = c.adapters;
        Open();
        EXPECT_EQ(Find<QComboBox>("network")->currentIndex(), c.chosen) << c.what;
        EXPECT_EQ(Find<QComboBox>("first")->currentText(), c.first) << c.what;
        page.reset();
    }
}

// A handheld's screen: every control lies inside the page's width (the page scrolls
// only up and down), and every caption has the room its text needs.
TEST_F(CDlgScanIpTest, EveryControlFitsAHandheldScreen) {
    // The platform code is swapped for the duration of the test and put back at its end, so later
    // tests see the saved value.
    const int savedCode = std::exchange(PlatformInfo::Current().code, 5);
    Open();
    page->resize(240, 290);  // 240x320 less the button bar
    page->show();
    QTest::qWait(20);
    // The usable right edge leaves out the vertical scroll bar when the scroller has one.
    const int right = page->width() - (page->Scroller().Enabled() ? page->Scroller().ScrollBar()->width() : 0);
    for (QWidget* w : page->Client()->findChildren<QWidget*>()) {
        // Only visible direct children of the client are measured; their own children are laid out
        // inside them.
        if (!w->isVisible() || w->parentWidget() != page->Client()) {
            continue;
        }
        const std::string name = w->metaObject()->className() + (" " + w->objectName().toStdString());
        // Positions are taken in the page's coordinates, so the client's scroll offset is
        // included.
        const QRect at(w->mapTo(page.get(), QPoint(0, 0)), w->size());
        EXPECT_GE(at.left(), 0) << name;
        EXPECT_LT(at.right(), right) << name;
        QString text;
        int beside = 0;  // what the control draws beside its text
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            text = box->text();
            // A check box needs room for its indicator and the gap before the caption as well as
            // the text.
            beside = w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                     w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            beside = 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin);
        }
        // A widget with no caption here gets an empty text and zero extra, so it passes this check
        // whatever its width.
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text) + beside, w->width()) << name;
    }
    page->hide();
    PlatformInfo::Current().code = savedCode;
}

}  // namespace
