/*
 * Tests Trace Route in the lab's router chain: hops against traceroute -I on both socket kinds,
 * the command-line output at its edges, whois and location annotations with their caches, a
 * stalled whois server, and stopping a busy trace. The suite creates one QCoreApplication. Each
 * test points the platform's ICMP at the fixture's LinuxIcmpEcho, sets the lab's whois and
 * location servers, removes proxy variables, clears both lookup caches and waits for the lab
 * servers. Traceroute() and HopsOf() turn the reference output and the engine's hops into SeenHop
 * lists, so the two compare directly.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <chrono>
#include <thread>

#include "CIpLocator.h"
#include "CWhoisClient.h"
#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "LinuxIcmpEcho.h"
#include "SettingsStore.h"
#include "StringSetting.h"
#include "TraceCommand.h"
#include "TraceRunner.h"
#include "TraceText.h"

namespace {

using Clock = std::chrono::steady_clock;

const uint32_t kTarget = inet_addr("203.0.113.162");        // hop 4
const uint32_t kBehindSilent = inet_addr("203.0.113.146");  // hop 5, hop 4 silent
const uint32_t kNeverAnswers = inet_addr("203.0.113.150");  // dropped after hop 3

// One hop as a trace tool prints it: its address ("*" for none) and its name ("" for
// none).
struct SeenHop {
    QString address;
    QString name;
    // Defaulted equality lets whole hop lists be compared with EXPECT_EQ.
    bool operator==(const SeenHop&) const = default;
};

// Lets gtest print hops as "address/name" when a comparison fails.
std::ostream& operator<<(std::ostream& o, const SeenHop& h) {
    return o << h.address.toStdString() << "/" << h.name.toStdString();
}

// Trace Route in the lab's router chain (tests/lab/parts/trace.sh), with the lab's whois
// and location servers, against traceroute as the reference.
class TraceLab : public ::testing::Test {
  protected:
    // Qt allows a single QCoreApplication, so one is made for the whole suite, kept in a static
    // and never deleted.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "trace_lab_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = new QCoreApplication(argc, argv);
        (void)app;
    }

    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab_, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        // Tests that swap in another ICMP object set this pointer back before they end.
        Platform::Current().icmp = &icmp_;
        // The lab's servers, never the public ones; no proxy of the machine's.
        SettingsStore::Instance().Clear();
        StringSetting("Options", "TRWhoisServer", "").Set("whois.trace.lab");
        StringSetting("Options", "TRLocationServer", "").Set("geo.trace.lab");
        // Without a proxy variable, location requests go straight to the lab server.
        for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            qunsetenv(proxy);
        }
        // The caches outlive single tests; clearing them makes the server logs count only this
        // test's requests.
        CWhoisClient::ClearCache();
        CIpLocator::ClearCache();
        for (const char* server : {"203.0.113.163", "203.0.113.164", "203.0.113.165"}) {
            // Port 80 for .164, the location server; port 43, the whois port, for the other two.
            // These connections send nothing and log empty lines.
            ASSERT_TRUE(WaitForServer(server, QString(server).endsWith("164") ? 80 : 43)) << server;
        }
    }

    static bool WaitForServer(const QString& address, uint16_t port) {
        // Up to 100 tries of at most 200 ms to connect plus 50 ms of sleep: about 25 s in all.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(address, port);
            if (s.waitForConnected(200)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Requests that the lab server logged so far, one line per connection; SetUp's
    // connections, which ask nothing, log empty lines.
    int Logged(const char* server) const {
        QFile f(lab_.File(server));
        if (!f.open(QIODevice::ReadOnly)) {
            return 0;
        }
        // SkipEmptyParts drops the empty lines left by SetUp's connections; a log that cannot be
        // opened counts as 0.
        return int(QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts).size());
    }

    static void SetPingGroupRange(const char* range) {
        // Writing "0 0" lets group 0 open ping sockets; "1 0", an empty range, allows no group.
        QFile f("/proc/sys/net/ipv4/ping_group_range");  // this lab namespace's own
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(range);
    }

    // The hops that traceroute -I finds, one probe at a time, with or without names.
    static std::vector<SeenHop> Traceroute(const QString& target, bool names, int maxHop = 8) {
        QProcess p;
        // ICMP echo probes, three per hop, a 1 s wait, one probe in flight at a time, at most
        // maxHop hops.
        QStringList args = {"-I", "-q", "3", "-w", "1", "-N", "1", "-m", QString::number(maxHop)};
        if (!names) {
            args.append("-n");
        }
        p.start("traceroute", args + QStringList{target});
        EXPECT_TRUE(p.waitForFinished(60000));
        std::vector<SeenHop> hops;
        const QRegularExpression line(R"(^\s*(\d+)\s+(.*)$)");
        // With names, traceroute prints "name (a.b.c.d)"; a hop it could not name shows its
        // address in both places, which becomes an empty name.
        const QRegularExpression named(R"((\S+) \((\d+\.\d+\.\d+\.\d+)\))");
        const QRegularExpression dotted(R"((\d+\.\d+\.\d+\.\d+))");
        for (const QString& text : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
            const QRegularExpressionMatch m = line.match(text);
            if (!m.hasMatch()) {
                continue;
            }
            // A line whose probes all went unanswered holds no address and keeps "*".
            SeenHop hop{"*", ""};
            if (const QRegularExpressionMatch n = named.match(m.captured(2)); names && n.hasMatch()) {
                hop.address = n.captured(2);
                hop.name = n.captured(1) == n.captured(2) ? QString() : n.captured(1);
            } else if (const QRegularExpressionMatch d = dotted.match(m.captured(2)); d.hasMatch()) {
                hop.address = d.captured(1);
            }
            hops.push_back(hop);
        }
        return hops;
    }

    // Runs a trace on the four workers to its end; false when it did not end in time.
    bool RunTrace(TraceRunner& runner, const TraceEngine::Options& o, int timeoutMs = 60000) {
        QEventLoop loop;
        // Whichever comes first ends the loop: the timer with 1, Finished with 0.
        QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
        QObject::connect(&runner, &TraceRunner::Finished, &loop, [&] { loop.exit(0); });
        const TraceRunner::Servers servers{"whois.trace.lab", "geo.trace.lab"};
        // When Start fails, the loop is never entered and the result is false.
        return runner.Start(o, servers) && loop.exec() == 0;
    }

    static std::vector<SeenHop> HopsOf(const TraceEngine& e, bool names) {
        std::vector<SeenHop> hops;
        // Only the hops the engine has traced so far are read.
        for (int i = 0; i < e.hopsTraced.load(); ++i) {
            const QStringList row = TraceText::HopRow(i, e.Hop(i), names);
            const bool silent = TraceText::HopIcon(e.Hop(i)) == TraceText::kSilentHop;
            // A silent hop reads "*" and an "N/A" host name reads empty, as in the traceroute
            // parse, so the two lists compare equal.
            hops.push_back({silent ? "*" : row[TraceText::kIpColumn],
                            names && row[TraceText::kHostNameColumn] != "N/A" ? row[TraceText::kHostNameColumn] : ""});
        }
        return hops;
    }

    // A 1 s probe timeout and eight hops by default, like the traceroute reference above.
    static TraceEngine::Options To(uint32_t destination, bool names, int maxHop = 8) {
        TraceEngine::Options o;
        o.destination = destination;
        o.timeoutSeconds = 1;
        o.maxHop = maxHop;
        o.hostName = names;
        return o;
    }

    LabEnvironment lab_;
    LabPlatform platform_;
    LinuxIcmpEcho icmp_;
};

TEST_F(TraceLab, HopsEqualTraceroutesOnBothSockets) {
    // The lab's router may have a name from another part of the lab; ours have theirs.
    const QString gateway = Platform::Names().NameOf(inet_addr("203.0.113.1"));
    const std::vector<SeenHop> expected = {{"203.0.113.1", gateway},
                                           {"203.0.113.130", "r2.alpha.lab"},
                                           {"203.0.113.134", "r3.beta.lab"},
                                           {"203.0.113.162", "target.gamma.lab"}};
    const std::vector<SeenHop> behindSilent = {{"203.0.113.1", gateway},
                                               {"203.0.113.130", "r2.alpha.lab"},
                                               {"203.0.113.134", "r3.beta.lab"},
                                               {"*", ""},
                                               {"203.0.113.146", "far.gamma.lab"}};
    // The reference first: the lab is what this test thinks it is.
    ASSERT_EQ(Traceroute("203.0.113.162", true), expected);
    ASSERT_EQ(Traceroute("203.0.113.146", true), behindSilent);
    const std::vector<SeenHop> numeric = Traceroute("203.0.113.146", false);

    // Ping sockets are opened here as group 0, so the Ping kind works.
    SetPingGroupRange("0 0");
    for (const LinuxIcmpEcho::SocketKind kind : {LinuxIcmpEcho::SocketKind::Raw, LinuxIcmpEcho::SocketKind::Ping}) {
        const char* what = kind == LinuxIcmpEcho::SocketKind::Raw ? "raw socket" : "ping socket";
        LinuxIcmpEcho icmp(kind);
        Platform::Current().icmp = &icmp;
        for (const bool names : {true, false}) {
            TraceRunner runner;
            ASSERT_TRUE(RunTrace(runner, To(kTarget, names))) << what;
            const std::vector<SeenHop> seen = HopsOf(*runner.Engine(), names);
            if (names) {
                EXPECT_EQ(seen, expected) << what;
            } else {
                // Without names, HopsOf leaves every name empty while `expected` carries names, so
                // only the addresses are compared.
                ASSERT_EQ(seen.size(), expected.size()) << what;
                for (size_t i = 0; i < seen.size(); ++i) {
                    EXPECT_EQ(seen[i].address, expected[i].address) << what;
                }
            }
            // Every router answered "TTL expired in transit", with its own address.
            const TraceEngine& e = *runner.Engine();
            // Hops 0–2 are routers: each of their three probes must come back with TTL expired.
            for (int i = 0; i < 3; ++i) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(e.Hop(i).status[k], uint32_t(IcmpEcho::kTtlExpiredTransit)) << what << " hop " << i;
                }
            }
            // The target is hop 3; its third probe must succeed.
            EXPECT_EQ(e.Hop(3).status[2], uint32_t(IcmpEcho::kSuccess)) << what;
        }
        TraceRunner runner;
        // Hop 4 is silent on the way to kBehindSilent, so this checks the "*" row against
        // traceroute -n as well.
        ASSERT_TRUE(RunTrace(runner, To(kBehindSilent, false))) << what;
        std::vector<SeenHop> seen = HopsOf(*runner.Engine(), false);
        EXPECT_EQ(seen, numeric) << what;
    }
    // Ping sockets are closed to all groups again; the loop's icmp no longer exists, so the
    // pointer goes back to the fixture's object.
    SetPingGroupRange("1 0");
    Platform::Current().icmp = &icmp_;
}

TEST_F(TraceLab, EdgesOfATraceOnTheCommandLine) {
    QString gateway = Platform::Names().NameOf(inet_addr("203.0.113.1"));
    // A gateway without a name prints as "N/A", as the command does.
    gateway = gateway.isEmpty() ? QString("N/A") : gateway;
    struct Case {
        QStringList args;
        int code;
        QStringList rows;  // hop, the three times as "*" or "t", IP, host name
    };
    // "-h 0" is refused with code 1 and no rows; an unreachable target prints its five capped hops
    // and still returns 1.
    const Case cases[] = {
        {{"203.0.113.162", "-h", "0"}, 1, {}},
        {{"203.0.113.1"}, 0, {"1 t t t 203.0.113.1 " + gateway}},
        {{"203.0.113.146", "-w", "1"},
         0,
         {"1 t t t 203.0.113.1 " + gateway, "2 t t t 203.0.113.130 r2.alpha.lab", "3 t t t 203.0.113.134 r3.beta.lab",
          "4 * * * request timeout N/A", "5 t t t 203.0.113.146 far.gamma.lab"}},
        {{"203.0.113.150", "-h", "5", "-w", "1", "--no-names"},
         1,
         // The router before the dropped network drops the probes before their TTL
         // counts: hop 3 keeps quiet too.
         {"1 t t t 203.0.113.1 ", "2 t t t 203.0.113.130 ", "3 * * * request timeout ", "4 * * * request timeout ",
          "5 * * * request timeout "}},
    };
    for (const Case& c : cases) {
        QString out, err;
        QTextStream o(&out), e(&err);
        EXPECT_EQ(RunTraceCommand(c.args, o, e), c.code) << c.args.join(' ').toStdString();
        o.flush();
        QStringList rows;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            QStringList f = line.split('\t');
            // Times vary from run to run: anything other than "*" becomes "t".
            for (int k = 1; k <= 3; ++k) {
                f[k] = f[k] == "*" ? "*" : "t";
            }
            // Hop, three times, IP and host name; any later fields are left out.
            rows.append(f.mid(0, 6).join(' '));
        }
        EXPECT_EQ(rows, c.rows) << c.args.join(' ').toStdString();
    }
}

TEST_F(TraceLab, LookupsAnnotateHopsAndTheCachesSpareTheServers) {
    TraceEngine::Options o = To(kTarget, true);
    o.whois = true;
    o.location = true;
    TraceRunner runner;
    ASSERT_TRUE(RunTrace(runner, o));
    const TraceEngine& e = *runner.Engine();
    // The target is hop 4 of the chain, so exactly four hops are traced.
    ASSERT_EQ(e.hopsTraced.load(), 4);
    const QStringList whois = {e.Hop(0).whois, e.Hop(1).whois, e.Hop(2).whois, e.Hop(3).whois};
    // No name, a "Registrant:" block, none, one beyond the first 10,240 bytes.
    EXPECT_EQ(whois, QStringList({"", "Alpha Routers Ltd", "", ""}));
    const QStringList locations = {e.Hop(0).location, e.Hop(1).location, e.Hop(2).location, e.Hop(3).location};
    EXPECT_EQ(locations, QStringList({"LABLAND ", "Hop Town LABLAND ", "Relay City FARLAND ", "Target City LABLAND "}));
    // Three whois requests, one per domain; four location requests, one per hop.
    EXPECT_EQ(Logged("trace-whois.log"), 3);  // alpha.lab, beta.lab, gamma.lab
    EXPECT_EQ(Logged("trace-location.log"), 4);

    // The second trace asks again only what had no answer.
    TraceRunner again;
    // With the caches full, the location log stays at 4, while whois asks again for beta.lab and
    // gamma.lab, whose first answers were empty: the log grows from 3 to 5 lines.
    ASSERT_TRUE(RunTrace(again, o));
    EXPECT_EQ(again.Engine()->Hop(1).whois, "Alpha Routers Ltd");
    EXPECT_EQ(again.Engine()->Hop(3).location, "Target City LABLAND ");
    EXPECT_EQ(Logged("trace-location.log"), 4);
    QFile log(lab_.File("trace-whois.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts),
              QStringList({"alpha.lab", "beta.lab", "gamma.lab", "beta.lab", "gamma.lab"}));
}

TEST_F(TraceLab, AStalledWhoisServerGivesWhatArrivedAfterTwentySeconds) {
    // This server sends part of an answer and then stalls.
    CWhoisClient client("stall.trace.lab");
    ASSERT_TRUE(client.Prepare());
    const auto start = Clock::now();
    QString registrant;
    // "Registrant:\r\n  Slow" and then nothing: the line so far is the answer.
    EXPECT_TRUE(client.Lookup("r9.slow.lab", registrant));
    const auto waited = Clock::now() - start;
    EXPECT_EQ(registrant, "Slow");
    // The lookup gives up no sooner than kWaitMs and within 3 s after it.
    EXPECT_GE(waited, std::chrono::milliseconds(CWhoisClient::kWaitMs));
    EXPECT_LT(waited, std::chrono::milliseconds(CWhoisClient::kWaitMs + 3000));
}

TEST_F(TraceLab, StopWhileTheLookupsAreBusyEndsEveryWorkerInItsGrace) {
    // With a 30 s probe timeout and up to 30 hops, the trace is still running when Stop comes.
    TraceEngine::Options o = To(kNeverAnswers, true, 30);
    o.timeoutSeconds = 30;
    o.whois = true;
    o.location = true;
    // Whois goes to the stalling server, so its lookups hang.
    const TraceRunner::Servers stalled{"stall.trace.lab", "geo.trace.lab"};
    auto runner = std::make_unique<TraceRunner>();
    int reports = 0;
    QObject::connect(runner.get(), &TraceRunner::Progress, [&](int, int) { ++reports; });
    ASSERT_TRUE(runner->Start(o, stalled));
    // The whois server holds its answer; the fourth hop's probe waits for 30 s.
    QEventLoop loop;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Events are processed in 50 ms slices until the stall server has logged a request and three
    // hops are traced, for 20 s at most.
    while ((Logged("trace-stall.log") < 1 || runner->Engine()->hopsTraced.load() < 3) && Clock::now() < deadline) {
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_GE(Logged("trace-stall.log"), 1);
    ASSERT_TRUE(runner->Busy());
    const auto start = Clock::now();
    // Stop must return within its grace period plus 200 ms, even while a lookup is stuck.
    runner->Stop();
    // A name look-up cannot be cut short: its worker may be left after 800 ms.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(TraceRunner::kStopGraceMs + 200));
    EXPECT_FALSE(runner->Busy());
    const int seen = reports;
    // After the runner is destroyed, 500 ms of events must bring no further Progress signal.
    runner.reset();  // the page is gone
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reports, seen);
}

}  // namespace
