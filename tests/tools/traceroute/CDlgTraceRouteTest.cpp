/*
 * Exercises the trace route page on the fake platform: the settings it reads on open and stores on
 * close, and the start row, numbered hop rows and end row each trace adds. It also covers the
 * separators between traces, which row the ping button acts on, refused inputs, and Stop or Clear
 * arriving at any point of a trace. Traces run on the page's runner, so tests wait until
 * Runner().Busy() is false and then briefly let posted results arrive before reading the list.
 * HoldingIcmp can stall one chosen probe so that Stop or Clear lands mid-trace. A slow resolver
 * shows that a name look-up never blocks the event loop.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <optional>

#include "CDlgTraceRoute.h"
#include "CommandId.h"
#include "EventHub.h"
#include "HistoryChanged.h"
#include "IntSetting.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "SlowResolver.h"
#include "StallWatch.h"
#include "StringSetting.h"
#include "ToolPageTable.h"
#include "TraceReplies.h"
#include "TraceText.h"
#include "WakeEvent.h"

namespace {

// The hop-2 router that HoldingIcmp answers with, next to kRouter at hop 1 and kTarget beyond.
const uint32_t kSecondRouter = inet_addr("203.0.113.2");

// A path of three hops (two routers, then the target) whose probe number `holdAt` (from
// 0, -1 for none) waits until the trace is stopped or the test releases it.
class HoldingIcmp : public IcmpEcho {
  public:
    int Send(const Request& request, Reply& reply) override {
        // calls_ counts every Send of the trace, so probes are numbered over the whole trace,
        // three per hop: holdAt 4 is hop 2's second probe. Since calls_ starts at 0, holdAt -1
        // never matches.
        if (calls_++ == holdAt.load()) {
            held = true;
            // The held probe goes on when the request's cancel descriptor fires (Stop) or the test
            // sets release, or after 10 s at most; it then answers like any other probe.
            pollfd wait[2] = {{request.cancelFd, POLLIN, 0}, {release.Fd(), POLLIN, 0}};
            poll(wait, 2, 10000);
        }
        // The answer depends only on the TTL, so every trace sees the router, the second router
        // and then the target, whichever probe was held.
        reply = request.ttl == 1   ? Answer(kRouter, IcmpEcho::kTtlExpiredTransit, 1)
                : request.ttl == 2 ? Answer(kSecondRouter, IcmpEcho::kTtlExpiredTransit, 2)
                                   : Answer(kTarget, 0, 3);
        return 1;
    }
    // Rearms the fake for the next trace: probe numbering restarts at 0, held and the release
    // event are cleared, and the new hold point is set.
    void Reset(int probe) {
        calls_ = 0;
        held = false;
        release.Reset();
        holdAt = probe;
    }

    std::atomic<int> holdAt{-1};
    std::atomic<bool> held{false};
    WakeEvent release;

  private:
    std::atomic<int> calls_{0};
};

// Keeps the ping requests the page posts.
class PingCatcher : public HubSubscriber {
  public:
    bool OnHubEvent(const HubEvent& event) override {
        // The event's param carries the address the page asks to ping.
        addresses.push_back(uint32_t(event.param));
        return true;
    }
    std::vector<uint32_t> addresses;
};

// The page on the fake platform with its own settings; the default hosts are lab
// addresses, and every test types a lab address before it presses "Tracert".
class CDlgTraceRouteTest : public ::testing::Test {
  protected:
    // Settings are cleared first so each test starts from the same defaults, and the page is
    // registered before any test opens it. Only kRouter gets a name, so other hops show "N/A" in
    // the name column.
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
        // The page goes first, so whatever it stores on close is written while the hook and the
        // settings are still in place, and before the hub loses its subscriber and owner.
        page.reset();
        hub.Unsubscribe(HubEvent::kPingAddress, &pings);
        hub.SetOwner(nullptr);
        SetHistoryChangedHook({});
        SettingsStore::Instance().Clear();
    }

    // Each test opens the page itself, so it can set settings or swap the platform's fakes before
    // the page is built.
    void Open() { page = std::make_unique<CDlgTraceRoute>(table, hub); }

    template <class T>
    T* Find(const char* name) {
        // A missing child fails the current test and still returns null.
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* Tracert() { return Find<QPushButton>("tracert"); }
    QTreeWidget* List() { return Find<QTreeWidget>("hops"); }

    // A two-hop trace to the target with the options as they are on the page.
    bool TraceTwoHops() {
        // Three probes per hop. Hop 1 gets two router answers and an empty reply, shown as "<1 2
        // *". Hop 2 reaches the target, which ends the trace after two hops.
        platform.icmp.Script({Answer(kRouter, IcmpEcho::kTtlExpiredTransit, 0),
                              Answer(kRouter, IcmpEcho::kTtlExpiredTransit, 2), IcmpEcho::Reply{},
                              Answer(kTarget, 0, 3), Answer(kTarget, 0, 4), Answer(kTarget, 0, 5)});
        Find<QComboBox>("address")->setEditText("203.0.113.162");
        Tracert()->click();
        // Waits at most 10 s; false means the runner was still busy.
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

    // The report's frame labels ("#1 start") and hop numbers ("2/9") of the page's rows.
    std::pair<QStringList, QStringList> ReportFrames() {
        QString html;
        // ReportBody renders the page's own row texts, so the frame and numbering checks read what
        // a report of these rows would contain.
        TraceText::ReportBody(html, page->RowTexts());
        std::pair<QStringList, QStringList> found;
        for (const QRegularExpressionMatch& m :
             QRegularExpression(R"(&nbsp;(#\d+ (start|end)) at)").globalMatch(html)) {
            found.first.append(m.captured(1));
        }
        for (const QRegularExpressionMatch& m : QRegularExpression(R"(&nbsp;(\d+/\d+)</P>)").globalMatch(html)) {
            found.second.append(m.captured(1));
        }
        return found;
    }

    // Its fakes are in place for the whole test; tests that need a held probe or a slow look-up
    // point Platform::Current() at holding or slow instead.
    ScopedPlatform platform;
    HoldingIcmp holding;
    SlowResolver slow;
    QObject owner;
    EventHub hub;
    PingCatcher pings;
    ToolPageTable table;
    // Declared after hub and table, so it is also destroyed before them.
    std::unique_ptr<CDlgTraceRoute> page;
    // Each section name passed to the history hook, in order; a trace that starts saves
    // "HostNameIPList" once.
    std::vector<QString> changedSections;
};

}  // namespace

TEST_F(CDlgTraceRouteTest, OpensWithItsSettingsAndStoresThem) {
    // TRHostName 0 turns host names off, and the page reflects this by disabling whois.
    IntSetting("Options", "TRHostName", 0).Set(0);
    IntSetting("Options", "TRTimeout", 0).Set(7);
    Open();
    // The address box opens with the second default host.
    EXPECT_EQ(Find<QComboBox>("address")->currentText(), "203.0.113.162");
    EXPECT_FALSE(Find<QCheckBox>("hostName")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("whois")->isEnabled()) << "whois needs the host names";
    EXPECT_EQ(Find<QSpinBox>("timeout")->value(), 7);
    EXPECT_EQ(Find<QSpinBox>("maxHop")->value(), 30);
    // Ping stays disabled until a hop row is selected.
    EXPECT_FALSE(Find<QPushButton>("ping")->isEnabled());
    EXPECT_EQ(List()->headerItem()->text(5), "Location");
    Find<QCheckBox>("hostName")->setChecked(true);
    EXPECT_TRUE(Find<QCheckBox>("whois")->isEnabled());
    Find<QSpinBox>("maxHop")->setValue(12);
    // Closing the page writes its options back: the checked box as 1, the hop limit under TRHopes,
    // and the address under HostNameIPList/TRSelect.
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
    // A trace adds a start row and an end row, both labelled with its number, around hop rows
    // numbered from 1.
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "2", "#1"}));
    EXPECT_EQ(Column(1)[1], "<1 2 *");
    EXPECT_EQ(Column(2)[2], "203.0.113.162");
    EXPECT_EQ(Column(3)[1], "gw.alpha.lab");
    EXPECT_EQ(Column(3)[2], "N/A");
    // The start row's second column begins with "@ ".
    EXPECT_TRUE(Column(1)[0].startsWith("@ "));
    EXPECT_EQ(Icons(), (std::vector<int>{17, 19, 18, 22}));
    EXPECT_EQ(changedSections, std::vector<QString>{"HostNameIPList"});

    ASSERT_TRUE(TraceTwoHops());
    // A second trace is appended after an empty separator row and numbered #2. Its hops count from
    // 1 again, so row 6 is its first hop.
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "2", "#1", "", "#2", "1", "2", "#2"}));
    EXPECT_EQ(Icons()[4], -1) << "the separator has no icon";
    EXPECT_EQ(Column(3)[6], "gw.alpha.lab") << "annotations land in the second trace's rows";

    // Clear empties the list and restarts trace numbering at #1.
    Find<QPushButton>("clear")->click();
    ASSERT_TRUE(TraceTwoHops());
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "2", "#1"}));
}

TEST_F(CDlgTraceRouteTest, PingTakesTheSelectedHopsAddressOnly) {
    Open();
    platform.resolver.names.clear();
    ASSERT_TRUE(TraceTwoHops());
    // With an empty script, one hop and a 1 s timeout, the second trace adds a single hop row
    // whose probes all time out. That row lands at 6, after the first trace's four rows, the
    // separator and the #2 start row.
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
        // PingSelected is called even when the button is disabled, so each case also checks that
        // nothing is posted for rows the button refuses. The 20 ms wait lets a posted ping reach
        // the catcher.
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
    // The timeout must lie in 1..30 and the hop limit in 0..100; an empty address and a name that
    // does not resolve are refused as well.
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
        // A host name is looked up on the runner: its message comes after the look-up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !platform.ui.boxes.empty(); }, 5000)) << c.message;
        // Exactly one message per refusal, and each time the page is idle again with no wait state
        // left open.
        ASSERT_EQ(platform.ui.boxes.size(), 1) << c.message;
        EXPECT_EQ(platform.ui.boxes[0].text, c.message);
        EXPECT_EQ(Tracert()->text(), "Tracert");
        EXPECT_FALSE(page->Runner().Busy());
        EXPECT_EQ(platform.ui.waitDepth, 0);
    }
    // No case sent a single probe.
    EXPECT_TRUE(platform.icmp.Requests().empty());
}

TEST_F(CDlgTraceRouteTest, StopShowsTracertAtOnce) {
    Open();
    // Silent replies with a 30 s timeout keep the first probe waiting, so the trace is still
    // running when Stop is clicked.
    platform.icmp.Silent(true);
    Find<QComboBox>("address")->setEditText("203.0.113.162");
    Find<QSpinBox>("timeout")->setValue(30);
    Tracert()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform.icmp.Requests().empty(); }, 5000));
    EXPECT_EQ(Tracert()->text(), "Stop");
    // The button text and the runner both change at once, without waiting for the outstanding
    // probe to time out.
    Tracert()->click();
    EXPECT_EQ(Tracert()->text(), "Tracert");
    EXPECT_FALSE(page->Runner().Busy());
    EXPECT_EQ(platform.ui.waitDepth, 0);
}

TEST_F(CDlgTraceRouteTest, EveryTraceIsFramedAndNumberedWhereverStopOrClearComes) {
    // Replaces the scripted ICMP fake for this test only, so answers follow the TTL and one probe
    // can be held.
    Platform::Current().icmp = &holding;
    platform.resolver.names[kSecondRouter] = "gw2.alpha.lab";
    Open();
    Find<QComboBox>("address")->setEditText("203.0.113.162");
    enum class Action { None, Stop, Clear };
    struct Case {
        const char* what;
        int holdAt;  // the probe that waits, from 0; a hop has three
        Action action;
        std::vector<QString> hops;   // column 0
        std::vector<QString> names;  // column 3, empty when not checked
    };
    // holdAt 0, 4 and 8 hold the first probe of hop 1, the second of hop 2 and the third of hop 3.
    // On Stop, only the hops finished before the held probe get a row.
    const Case cases[] = {
        {"no Stop", -1, Action::None, {"#1", "1", "2", "3", "#1"}, {"", "gw.alpha.lab", "gw2.alpha.lab", "N/A", ""}},
        {"Stop during hop 1", 0, Action::Stop, {"#1", "#1"}, {}},
        {"Stop during hop 2", 4, Action::Stop, {"#1", "1", "#1"}, {}},
        {"Stop during the last hop", 8, Action::Stop, {"#1", "1", "2", "#1"}, {}},
        // The cleared trace's later hops keep their own names; its end row goes with its
        // start row.
        {"Clear during hop 2", 4, Action::Clear, {"2", "3"}, {"gw2.alpha.lab", "N/A"}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list, so the rows checked are its own.
        Find<QPushButton>("clear")->click();
        holding.Reset(c.holdAt);
        Tracert()->click();
        if (c.holdAt >= 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return holding.held.load(); }, 5000)) << c.what;
            QTest::qWait(50);  // what the workers posted so far arrives
        }
        if (c.action == Action::Stop) {
            Tracert()->click();
            EXPECT_EQ(Tracert()->text(), "Tracert") << c.what;
        } else if (c.action == Action::Clear) {
            // Clear does not end the trace. The held probe is then released, so the rest of the
            // trace runs on and its later hops land in the emptied list.
            Find<QPushButton>("clear")->click();
            holding.release.Set();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Runner().Busy(); }, 10000)) << c.what;
        QTest::qWait(50);  // nothing more comes
        EXPECT_EQ(Column(0), c.hops) << c.what;
        if (!c.names.empty()) {
            EXPECT_EQ(Column(3), c.names) << c.what;
        }

        // The next trace: after a separator, framed, its hops numbered from 1 again. The
        // report pairs every start row with its end row and counts the hop rows through.
        holding.Reset(-1);
        Tracert()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Runner().Busy(); }, 10000)) << c.what;
        // Clear restarts numbering, so the next trace is #1 even though the orphaned hop rows
        // remain.
        const QString next = c.action == Action::Clear ? "#1" : "#2";
        std::vector<QString> hops = c.hops;
        hops.insert(hops.end(), {"", next, "1", "2", "3", next});
        EXPECT_EQ(Column(0), hops) << c.what;
        // The third row from the end is the new trace's hop 2, named by the resolver.
        EXPECT_EQ(Column(3)[hops.size() - 3], "gw2.alpha.lab") << c.what;
        const auto [frames, numbers] = ReportFrames();
        // After Clear, the orphaned rows have no start row, so only the new trace's frame is
        // reported.
        const QStringList expectedFrames = c.action == Action::Clear
                                               ? QStringList{"#1 start", "#1 end"}
                                               : QStringList{"#1 start", "#1 end", "#2 start", "#2 end"};
        EXPECT_EQ(frames, expectedFrames) << c.what;
        QStringList expectedNumbers;
        // Hop rows are those whose column 0 parses to a positive number, since frame labels and
        // the separator parse to 0. For "no Stop" that gives 11 rows and 6 hop rows, so "1/11"
        // through "6/11".
        const auto hopRows = std::count_if(hops.begin(), hops.end(), [](const QString& t) { return t.toInt() > 0; });
        for (int k = 1; k <= hopRows; ++k) {
            expectedNumbers.append(QString("%1/%2").arg(k).arg(hops.size()));
        }
        EXPECT_EQ(numbers, expectedNumbers) << c.what;
    }
    EXPECT_EQ(platform.ui.waitDepth, 0);
}

TEST_F(CDlgTraceRouteTest, ARefusedIcmpSocketAddsNoRows) {
    Open();
    ASSERT_TRUE(TraceTwoHops());
    IcmpEcho::Reply refused;
    refused.status = IcmpEcho::kGeneralFailure;
    refused.socketRefused = true;
    // The refused reply answers the first probe of the new trace.
    platform.icmp.Script({refused});
    Tracert()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Runner().Busy(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "2", "#1", ""})) << "the separator stays, as on a refusal";
    EXPECT_EQ(Tracert()->text(), "Tracert");
    EXPECT_EQ(platform.ui.waitDepth, 0);
}

TEST_F(CDlgTraceRouteTest, ASlowNameServerNeverHoldsThePage) {
    // While held is engaged, each look-up waits until Release; Calls and answered let the test
    // follow the look-ups.
    Platform::Current().resolver = &slow;
    slow.addresses["target.lab"] = kTarget;
    // target.lab resolves to kTarget, which answers at TTL 1, so the trace has one hop.
    platform.icmp.Script({Answer(kTarget, 0, 1), Answer(kTarget, 0, 1), Answer(kTarget, 0, 1)});
    Open();
    Find<QComboBox>("address")->setEditText("target.lab");
    // The look-up takes two seconds, in which the page answers as ever.
    slow.held.emplace();
    {
        StallWatch watch;
        // Clicked from the event loop, so that a click which blocked would stall the watch.
        QTimer::singleShot(0, page.get(), [&] { Tracert()->click(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.held->Calls() == 1; }, 5000));
        QTest::qWait(2000);
        // A longest stall under 200 ms across the 2 s look-up shows the click returned to the
        // event loop instead of waiting on the name.
        EXPECT_LT(watch.LongestMs(), 200);
    }
    EXPECT_EQ(Tracert()->text(), "Stop");
    // During the look-up the page is already busy: Stop is shown and one wait state is open, but
    // no row or history entry exists yet.
    EXPECT_EQ(platform.ui.waitDepth, 1);
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    EXPECT_TRUE(changedSections.empty()) << "the history is saved once the trace starts";
    slow.held->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.answered == 1 && !page->Runner().Busy(); }, 10000));
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "#1"}));
    EXPECT_EQ(Column(2)[1], "203.0.113.162");
    EXPECT_EQ(changedSections, std::vector<QString>{"HostNameIPList"});
    EXPECT_EQ(Tracert()->text(), "Tracert");
    EXPECT_EQ(platform.ui.waitDepth, 0);

    // Stop while the name is looked up: the page is idle at once, and the answer that
    // comes later starts nothing.
    slow.held.emplace();
    Tracert()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.held->Calls() == 1; }, 5000));
    Tracert()->click();
    EXPECT_EQ(Tracert()->text(), "Tracert");
    EXPECT_FALSE(page->Runner().Busy());
    EXPECT_EQ(platform.ui.waitDepth, 0);
    slow.held->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.answered == 2; }, 5000));
    QTest::qWait(50);
    // Still the three requests of the first trace: the late answer sent no probe.
    EXPECT_EQ(platform.icmp.Requests().size(), 3u);
    // Of the second click only its separator row remains, and no message box reports the abandoned
    // look-up.
    EXPECT_EQ(Column(0), (std::vector<QString>{"#1", "1", "#1", ""}));
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
}
