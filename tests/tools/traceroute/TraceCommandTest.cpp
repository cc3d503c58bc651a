/*
 * Drives the trace command line through RunTraceCommand, with the fake platform giving scripted
 * ICMP answers and a name table, and output captured into strings. The tests check that usage
 * errors give status 2 without sending a probe, that an unknown name gives 1, and that a trace
 * prints tab-separated rows, JSON or an HTML report. They also check that status 1 follows when
 * the target is never reached and that a hostile host name stays inside its own column.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "TraceCommand.h"
#include "TraceReplies.h"

namespace {

struct Outcome {
    int code;
    QString out;
    QString err;
};

Outcome Trace(const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    // Both streams write into QStrings, and they are flushed before returning so that buffered
    // text reaches `out` and `err`.
    const int code = RunTraceCommand(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

class TraceCommandTest : public ::testing::Test {
  protected:
    TraceCommandTest() {
        // Cleared so that settings stored by one test cannot change the options of the next.
        SettingsStore::Instance().Clear();
        platform.resolver.names[kRouter] = "gw.lab";
        platform.resolver.addresses["target.lab"] = kTarget;
    }
    void ScriptTwoHops() {
        // Probes go three per hop and take these answers in order. Hop 1 is the router at 1 ms,
        // lost and 0 ms, and the 0 ms prints as "<1". Hop 2 is the target at 2, 3 and 4 ms, which
        // ends the trace.
        platform.icmp.Script({Answer(kRouter, IcmpEcho::kTtlExpiredTransit, 1), IcmpEcho::Reply{},
                              Answer(kRouter, IcmpEcho::kTtlExpiredTransit, 0), Answer(kTarget, 0, 2),
                              Answer(kTarget, 0, 3), Answer(kTarget, 0, 4)});
    }
    ScopedPlatform platform;
};

TEST_F(TraceCommandTest, UsageErrorsAndHelp) {
    struct Case {
        QStringList args;
        int code;
    };
    // A hop count of 101, waits of 0 or 31 and --no-names together with --whois are all expected
    // to be rejected with 2. A bare -h is the help and returns 0.
    const Case cases[] = {
        {{}, 2},
        {{"a.lab", "b.lab"}, 2},
        {{"-h", "101", "target.lab"}, 2},
        {{"-w", "0", "target.lab"}, 2},
        {{"-w", "31", "target.lab"}, 2},
        {{"--no-names", "--whois", "target.lab"}, 2},
        {{"--bogus", "target.lab"}, 2},
        {{"-h"}, 0},  // without a number it is the help
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        const Outcome r = Trace(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
    }
    // Neither the rejected commands nor help sent any probe.
    EXPECT_TRUE(platform.icmp.Requests().empty());
    EXPECT_EQ(Trace({"no-such.lab"}).code, 1);
}

TEST_F(TraceCommandTest, RowsJsonReportAndExitStatus) {
    ScriptTwoHops();
    // "-w 2" is expected to become a per-probe time-out of 2000 ms, as checked below.
    Outcome r = Trace({"target.lab", "-h", "5", "-w", "2"});
    EXPECT_EQ(r.code, 0);
    // The columns are hop, three times, address and name, then two empty columns. The target has
    // no entry in the name table, so its name shows as N/A.
    EXPECT_EQ(r.out,
              "1\t1\t*\t<1\t203.0.113.1\tgw.lab\t\t\n"
              "2\t2\t3\t4\t203.0.113.162\tN/A\t\t\n");
    const std::vector<IcmpEcho::Request> sent = platform.icmp.Requests();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].timeoutMs, 2000u);

    ScriptTwoHops();
    QTemporaryDir dir;
    const QString report = dir.filePath("trace.html");
    // With --no-names the JSON keeps "*" for the lost probe and an empty host name.
    r = Trace({"203.0.113.162", "--no-names", "--json", "--report", report});
    EXPECT_EQ(r.code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].toObject()["ip"].toString(), "203.0.113.162");
    EXPECT_EQ(rows[0].toObject()["rtt"].toArray().at(1).toString(), "*");
    EXPECT_EQ(rows[0].toObject()["hostName"].toString(), "");
    QFile html(report);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    // The denominator 4 counts every report row: the start row, two hops and the end row.
    EXPECT_TRUE(text.contains("1/4")) << "two hops between a start and an end row";
    EXPECT_TRUE(text.contains("2/4"));
    EXPECT_TRUE(text.contains("#1 start at"));
    EXPECT_TRUE(text.contains("#1 end at"));

    // Never reached within the hops allowed: exit status 1, every hop printed.
    platform.icmp.Script({});
    // With an empty script every probe goes unanswered, so all three allowed hops are printed. A
    // silent hop shows its status text in the address column.
    r = Trace({"203.0.113.162", "-h", "3", "-w", "1", "--no-names"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.count('\n'), 3);
    EXPECT_TRUE(r.out.startsWith("1\t*\t*\t*\trequest timeout\t"));
}

// A name server on the way may answer with any bytes: the printed row shows its escape
// sequence and tab as visible text in the one column, JSON keeps the name as it came.
TEST_F(TraceCommandTest, AHostileNameIsPrintedVisiblyInItsOwnColumn) {
    // The name carries an escape sequence and a tab, either of which could break the terminal or
    // the column layout.
    platform.resolver.names[kRouter] = "\x1b[31mgw\tlab";
    ScriptTwoHops();
    Outcome r = Trace({"target.lab", "-h", "5"});
    EXPECT_EQ(r.code, 0);
    // The escape byte is printed as \x1b and the tab as \x09, so the row keeps its eight columns.
    EXPECT_EQ(r.out,
              "1\t1\t*\t<1\t203.0.113.1\t\\x1b[31mgw\\x09lab\t\t\n"
              "2\t2\t3\t4\t203.0.113.162\tN/A\t\t\n");

    ScriptTwoHops();
    r = Trace({"target.lab", "-h", "5", "--json"});
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["hostName"].toString(), "\x1b[31mgw\tlab");
}

}  // namespace
