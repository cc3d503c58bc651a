/*
 * Exercises RouteEditEngine against the kernel's IPv4 main table in the lab namespace: each case
 * adds, changes or removes routes through the engine, then compares the kernel's table, read back
 * as a set of one-line texts, with what was expected. Comparing set differences against a snapshot
 * taken first keeps the lab's own routes out of each expectation. SetUp must run first: it
 * installs the LinuxIpHelper into Platform::Current() and resolves the lab0 and lab1 interface
 * indexes the cases build routes with. The last case forks a child that drops CAP_NET_ADMIN, so
 * only the child loses the right and the parent can still check the table.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <bit>
#include <memory>

#include "AddressText.h"
#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "LinuxIpHelper.h"
#include "RouteEditEngine.h"
#include "RouteEditText.h"

// Routes and messages read as text in failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Fields = RouteEditEngine::Fields;

// Route Edit against the kernel's table in the lab's device namespace. Every route the
// cases make lies in 198.51.100.128/26 and leads to the lab's own links.
class RouteEditLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        // Platform keeps only the raw pointer, so the fixture's unique_ptr is what keeps the
        // helper alive until the fixture is destroyed.
        helper = std::make_unique<LinuxIpHelper>(lab.IpHelperConfig());
        Platform::Current().ipHelper = helper.get();
        // if_nametoindex gives 0 for an unknown name; the asserts below stop the test before any
        // route is built with interface 0.
        lab0 = if_nametoindex("lab0");
        lab1 = if_nametoindex("lab1");
        ASSERT_NE(lab0, 0u);
        ASSERT_NE(lab1, 0u);
    }

    // The main table's IPv4 routes as `ip -j route` shows them, one text per route:
    // "destination/prefix via gateway dev name metric n protocol".
    static QSet<QString> KernelRoutes() {
        QSet<QString> routes;
        for (const QJsonValue& r : LabEnvironment::Ip({"-4", "route", "show", "table", "main"})) {
            QString destination = r["dst"].toString();
            if (destination == "default") {
                destination = "0.0.0.0/0";
            } else if (!destination.contains('/')) {
                destination += "/32";
            }
            routes.insert(QString("%1 via %2 dev %3 metric %4 %5")
                              .arg(destination, r["gateway"].toString("-"), r["dev"].toString())
                              .arg(r["metric"].toInteger(0))
                              .arg(r["protocol"].toString("boot")));  // ip leaves its own default out
        }
        return routes;
    }

    // The same text for a row of the route list, without the protocol.
    static QString Text(const RouteListRow& row) {
        // Zero-filled, so the name stays terminated when the index has no name.
        char name[IF_NAMESIZE] = {};
        if_indextoname(row.route.interfaceIndex, name);
        const QStringList columns = RouteEditText::Columns(row);
        const int prefix = std::popcount(ntohl(row.route.mask));
        // A zero gateway prints "-" as KernelRoutes does, so on-link rows match the kernel's
        // texts.
        return QString("%1/%2 via %3 dev %4 metric %5")
            .arg(columns[0])
            .arg(prefix)
            .arg(row.route.gateway != 0 ? columns[2] : QString("-"), name, columns[4]);
    }

    static Fields Route(const QString& destination, const QString& mask, const QString& gateway, uint32_t index,
                        const QString& metric) {
        // The interface goes as hex text, e.g. index 5 becomes "0x5"; index 0 leaves it empty so
        // the engine picks the interface itself. The last field is false, so the given interface
        // and metric are used.
        return {destination, mask, gateway, index != 0 ? QString::asprintf("%#x", index) : QString(), metric, false};
    }

    static QStringList Texts(const RouteEditEngine::Outcome& outcome) {
        QStringList texts;
        for (const RouteEditEngine::Message& m : outcome.messages) {
            texts.append(m.error ? m.error.Text() : m.text);
        }
        return texts;
    }

    // Applies `fields` with Add and expects it to work.
    void Add(const Fields& fields) {
        const RouteEditEngine::Outcome outcome = engine.Add(fields);
        ASSERT_TRUE(outcome.messages.empty()) << Texts(outcome).join('|').toStdString();
        ASSERT_TRUE(outcome.tableChanged);
    }

    LabEnvironment lab;
    LabPlatform platform;
    std::unique_ptr<LinuxIpHelper> helper;
    RouteEditEngine engine;
    uint32_t lab0 = 0;
    uint32_t lab1 = 0;
};

TEST_F(RouteEditLab, AddMakesExactlyTheChosenRouteAndTheListShowsTheKernelsTable) {
    const QSet<QString> before = KernelRoutes();
    Add(Route("198.51.100.128", "255.255.255.192", "203.0.113.1", lab1, "17"));
    // A gateway that is the interface's own address: straight onto its link.
    Add(Route("198.51.100.192", "255.255.255.192", "203.0.113.10", lab1, "3"));
    // The defaults: the interface whose subnet holds the gateway (lab1, not the first
    // adapter) and metric 1.
    Add({"198.51.100.160", "255.255.255.224", "203.0.113.1", "99", "99", true});
    // The gateway equal to lab1's own address yields an on-link route ("via -"); the third Add
    // passes "99" for interface and metric but sets the defaults flag, so the kernel shows lab1
    // and metric 1.
    EXPECT_EQ(KernelRoutes() - before, QSet<QString>({"198.51.100.128/26 via 203.0.113.1 dev lab1 metric 17 static",
                                                      "198.51.100.192/26 via - dev lab1 metric 3 static",
                                                      "198.51.100.160/27 via 203.0.113.1 dev lab1 metric 1 static"}));
    EXPECT_EQ(before - KernelRoutes(), QSet<QString>());

    // The test requires a false result before it reads the rows.
    ASSERT_FALSE(engine.Refresh());
    // The lab's own routes come from the kernel (an address's link) and `ip route add`
    // (boot), ours are static: shown as "local" and "static route".
    const QMap<QString, uint32_t> shownProtocol = {{"kernel", 2}, {"boot", 3}, {"static", 3}};
    QMap<QString, QString> protocolOf;
    for (const QString& route : KernelRoutes()) {
        // Keys each kernel route by its text without the last word, e.g. "…metric 17 static" maps
        // "…metric 17" to "static", so a row's Text() finds its protocol.
        protocolOf.insert(route.section(' ', 0, -2), route.section(' ', -1));
    }
    QSet<QString> listed;
    const QString lab1Interface = QString::asprintf("203.0.113.10(%#x)", lab1);
    for (const RouteListRow& row : engine.Rows()) {
        const QString text = Text(row);
        const QString protocol = protocolOf.value(text);
        // An unlisted protocol maps to 99, which fails the comparison instead of passing silently.
        EXPECT_EQ(row.route.protocol, shownProtocol.value(protocol, 99)) << text.toStdString();
        // Routes with a gateway must have type 4, on-link routes type 3.
        EXPECT_EQ(row.route.type, row.route.gateway != 0 ? 4u : 3u) << text.toStdString();
        if (row.route.interfaceIndex == lab1) {
            const QStringList columns = RouteEditText::Columns(row);
            EXPECT_EQ(columns[3], lab1Interface);
            EXPECT_EQ(columns[5], "08-00-09-4C-41-31");
            EXPECT_EQ(columns[6], "lab1");
        }
        listed.insert(text + " " + protocol);
    }
    // Equal sets plus equal counts mean every kernel route is listed once and the list shows
    // nothing else.
    EXPECT_EQ(listed, KernelRoutes());
    EXPECT_EQ(int(engine.Rows().size()), KernelRoutes().size());

    // Refusals leave the table as it was.
    const QSet<QString> full = KernelRoutes();
    // Each refusal is checked separately: a gateway no link reaches, an exact duplicate of the
    // first route, and a mask whose set bits are not contiguous.
    const struct {
        Fields fields;
        QString message;
    } refused[] = {
        {Route("198.51.100.176", "255.255.255.240", "198.51.100.1", lab1, "1"), "Network is unreachable"},
        {Route("198.51.100.128", "255.255.255.192", "203.0.113.1", lab1, "17"), "File exists"},
        {Route("198.51.100.128", "255.255.255.129", "203.0.113.1", lab1, "1"), RouteEditText::kCreateInvalidParameter},
    };
    for (const auto& r : refused) {
        const RouteEditEngine::Outcome outcome = engine.Add(r.fields);
        EXPECT_EQ(Texts(outcome), QStringList{r.message});
        EXPECT_FALSE(outcome.tableChanged);
        EXPECT_EQ(KernelRoutes(), full);
    }
}

TEST_F(RouteEditLab, ChangeReplacesTheRouteAndNeverLosesIt) {
    Add(Route("198.51.100.128", "255.255.255.192", "203.0.113.1", lab1, "5"));
    Add(Route("198.51.100.192", "255.255.255.192", "203.0.113.10", lab1, "4"));
    const QSet<QString> before = KernelRoutes();
    const QString moved = "198.51.100.128/26 via 203.0.113.1 dev lab1 metric 9 static";
    const QString first = "198.51.100.128/26 via 203.0.113.1 dev lab1 metric 5 static";

    // Interface 0 leaves the engine to find the existing route by destination, mask and gateway;
    // only its metric goes from 5 to 9.
    RouteEditEngine::Outcome outcome = engine.Change(Route("198.51.100.128", "255.255.255.192", "203.0.113.1", 0, "9"));
    EXPECT_EQ(Texts(outcome), QStringList{RouteEditText::kChanged});
    EXPECT_EQ(KernelRoutes(), (before - QSet<QString>{first}) + QSet<QString>{moved});

    // Onto a link where the gateway cannot be reached: refused, and the route stays.
    const QSet<QString> changed = KernelRoutes();
    outcome = engine.Change(Route("198.51.100.128", "255.255.255.192", "203.0.113.1", lab0, ""));
    EXPECT_EQ(Texts(outcome), QStringList{"Network is unreachable"});
    EXPECT_EQ(KernelRoutes(), changed);

    outcome = engine.Change(Route("198.51.100.128", "255.255.255.192", "203.0.113.2", 0, "12"));
    EXPECT_EQ(Texts(outcome), QStringList{RouteEditText::kNoMatchingEntry});
    EXPECT_EQ(KernelRoutes(), changed);

    // The defaults change nothing and say it worked.
    outcome = engine.Change({"198.51.100.128", "255.255.255.192", "203.0.113.1", "", "", true});
    EXPECT_EQ(Texts(outcome), QStringList{RouteEditText::kChanged});
    EXPECT_EQ(KernelRoutes(), changed);

    // A route onto a link moves to the other link, metric kept.
    outcome = engine.Change(Route("198.51.100.192", "255.255.255.192", "0.0.0.0", lab0, ""));
    EXPECT_EQ(Texts(outcome), QStringList{RouteEditText::kChanged});
    EXPECT_EQ(KernelRoutes(), (changed - QSet<QString>{"198.51.100.192/26 via - dev lab1 metric 4 static"}) +
                                  QSet<QString>{"198.51.100.192/26 via - dev lab0 metric 4 static"});
}

TEST_F(RouteEditLab, RemoveTakesEveryRouteToTheDestination) {
    const QSet<QString> before = KernelRoutes();
    Add(Route("198.51.100.192", "255.255.255.192", "203.0.113.1", lab1, "1"));
    const QSet<QString> kept = KernelRoutes();
    Add(Route("198.51.100.128", "255.255.255.192", "203.0.113.1", lab1, "5"));
    Add(Route("198.51.100.128", "255.255.255.224", "203.0.113.1", lab1, "6"));
    Add(Route("198.51.100.128", "255.255.255.192", "198.51.100.1", lab0, "7"));
    ASSERT_EQ(KernelRoutes().size(), before.size() + 4);

    RouteEditEngine::Outcome outcome = engine.Remove("198.51.100.128");
    EXPECT_EQ(Texts(outcome), QStringList());
    EXPECT_EQ(KernelRoutes(), kept);

    // A second Remove finds nothing and reports it, the table unchanged.
    outcome = engine.Remove("198.51.100.128");
    EXPECT_EQ(Texts(outcome), QStringList{RouteEditText::kNotInTable});
    EXPECT_EQ(KernelRoutes(), kept);
}

// In a child without CAP_NET_ADMIN: each operation's messages, joined by '|'.
QString UnprivilegedMessages(RouteEditEngine& engine, uint32_t lab1) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    // CAP_NET_ADMIN is 12, so word 0 and bit 1<<12 of the two-word capability sets.
    const int word = CAP_NET_ADMIN / 32;
    const uint32_t bit = 1u << (CAP_NET_ADMIN % 32);
    if (syscall(SYS_capget, &header, caps) != 0) {
        return "capget failed";
    }
    // Clearing permitted as well as effective means the child cannot raise the capability again.
    caps[word].effective &= ~bit;
    caps[word].permitted &= ~bit;
    caps[word].inheritable &= ~bit;
    // Reading the sets back confirms the drop took effect; otherwise the expected refusals would
    // not prove anything.
    if (syscall(SYS_capset, &header, caps) != 0 || syscall(SYS_capget, &header, caps) != 0 ||
        (caps[word].effective & bit) != 0) {
        return "CAP_NET_ADMIN could not be dropped";
    }
    const QString index = QString::asprintf("%#x", lab1);
    QStringList texts;
    // Elements of a braced list are evaluated left to right, so Add, Change and Remove run in that
    // order.
    for (const RouteEditEngine::Outcome& o :
         {engine.Add({"198.51.100.192", "255.255.255.192", "203.0.113.1", index, "1", false}),
          engine.Change({"198.51.100.128", "255.255.255.192", "203.0.113.1", "", "9", false}),
          engine.Remove("198.51.100.128")}) {
        for (const RouteEditEngine::Message& m : o.messages) {
            texts.append(m.error ? m.error.Text() : m.text);
        }
    }
    return texts.join('|');
}

TEST_F(RouteEditLab, WithoutTheRightToChangeRoutesTheSystemSaysSoAndTheTableStays) {
    Add(Route("198.51.100.128", "255.255.255.192", "203.0.113.1", lab1, "5"));
    const QSet<QString> before = KernelRoutes();

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child works on a copy of the parent's engine; dropping the capability there leaves the
    // parent able to inspect the table.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        const QByteArray answer = UnprivilegedMessages(engine, lab1).toUtf8();
        const bool written = write(pipeEnds[1], answer.constData(), size_t(answer.size())) == answer.size();
        // _exit skips gtest teardown and destructors in the child; exit 0 only when the whole
        // answer was written.
        _exit(written ? 0 : 1);
    }
    // Closing the parent's write end lets read see end of file once the child exits.
    close(pipeEnds[1]);
    QByteArray answer;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, n);
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Each of the three operations must yield exactly one message, the kernel's permission
    // refusal.
    EXPECT_EQ(QString::fromUtf8(answer), "Operation not permitted|Operation not permitted|Operation not permitted");
    EXPECT_EQ(KernelRoutes(), before);
}

}  // namespace
