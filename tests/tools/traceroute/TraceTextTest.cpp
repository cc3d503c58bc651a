/*
 * Unit tests of the pure formatting in TraceText: round-trip text and the quality icon of a hop,
 * the columns of a hop row, the check of which rows can be pinged, frame rows and the HTML report
 * body. The Hop helper builds a TraceHop from three statuses and three times, with a default
 * router address or 0 for a silent hop.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "IcmpEcho.h"
#include "ScopedPlatform.h"
#include "TraceText.h"

namespace {

// Short names for the ICMP statuses used in the cases below.
constexpr uint32_t kOk = IcmpEcho::kSuccess;
constexpr uint32_t kTtl = IcmpEcho::kTtlExpiredTransit;
constexpr uint32_t kReasm = IcmpEcho::kTtlExpiredReassembly;
constexpr uint32_t kLost = IcmpEcho::kRequestTimedOut;
constexpr uint32_t kUnreach = IcmpEcho::kDestHostUnreachable;

TraceHop Hop(std::array<uint32_t, 3> status, std::array<uint32_t, 3> rtt,
             uint32_t address = inet_addr("203.0.113.130")) {
    TraceHop h;
    h.address = address;
    for (int k = 0; k < 3; ++k) {
        h.status[k] = status[size_t(k)];
        h.rtt[k] = rtt[size_t(k)];
    }
    return h;
}

struct HopCase {
    TraceHop hop;
    const char* rtt;
    TraceText::Icon icon;
};

TEST(TraceText, IconAndTimesOfAHop) {
    // The cases set the thresholds on the mean of the answered probes, with fractions dropped. A
    // mean up to 100 is good, 101–300 is fair and above 300 is poor; reassembly expiry counts as
    // answered. One failed probe turns good into fair but leaves fair as fair, and two failed
    // probes make a hop poor. When all three fail the hop is silent and shows "* * *", even if
    // times were recorded.
    const HopCase cases[] = {
        {Hop({kOk, kOk, kOk}, {0, 1, 100}), "<1 1 100", TraceText::kGoodHop},            // mean 33
        {Hop({kTtl, kTtl, kTtl}, {100, 100, 102}), "100 100 102", TraceText::kGoodHop},  // mean 100.67 → 100
        {Hop({kTtl, kTtl, kTtl}, {101, 101, 101}), "101 101 101", TraceText::kFairHop},
        {Hop({kTtl, kTtl, kReasm}, {300, 300, 300}), "300 300 300", TraceText::kFairHop},
        {Hop({kOk, kOk, kOk}, {301, 301, 301}), "301 301 301", TraceText::kPoorHop},
        {Hop({kOk, kLost, kOk}, {90, 0, 110}), "90 * 110", TraceText::kFairHop},         // good, one failed: fair
        {Hop({kOk, kLost, kOk}, {200, 0, 200}), "200 * 200", TraceText::kFairHop},       // fair stays fair
        {Hop({kOk, kOk, kUnreach}, {250, 500, 400}), "250 500 *", TraceText::kPoorHop},  // mean 375
        {Hop({kOk, kOk, kOk}, {250, 400, 500}), "250 400 500", TraceText::kPoorHop},     // mean 383
        {Hop({kLost, kOk, kLost}, {0, 1, 0}), "* 1 *", TraceText::kPoorHop},             // two failed: poor
        {Hop({kLost, kLost, kLost}, {0, 0, 0}, 0), "* * *", TraceText::kSilentHop},
        {Hop({kUnreach, kUnreach, kUnreach}, {3, 3, 3}), "* * *", TraceText::kSilentHop},
    };
    for (const HopCase& c : cases) {
        EXPECT_EQ(TraceText::RttText(c.hop), c.rtt);
        EXPECT_EQ(TraceText::HopIcon(c.hop), c.icon) << c.rtt;
    }
}

TEST(TraceText, ColumnsOfAnsweredAndSilentHops) {
    ScopedPlatform platform;
    TraceHop answered = Hop({kTtl, kLost, kTtl}, {3, 0, 4});
    answered.hostName = "r2.alpha.lab";
    answered.whois = "Alpha Routers Ltd";
    answered.location = "Hop Town LABLAND ";
    // The first column is the hop index plus one, and the times join into one column.
    EXPECT_EQ(TraceText::HopRow(1, answered, true),
              QStringList({"2", "3 * 4", "203.0.113.130", "r2.alpha.lab", "Alpha Routers Ltd", "Hop Town LABLAND "}));
    const TraceHop silent = Hop({kLost, kUnreach, kLost}, {0, 0, 0}, 0);
    const QStringList row = TraceText::HopRow(4, silent, true);
    // A hop without address puts its first probe's status text in the address column.
    EXPECT_EQ(row[2], "request timeout") << "the status text of the first probe";
    EXPECT_EQ(row[3], "N/A");
    // The name column reads "N/A" when names were asked for and none came, and stays empty when
    // names were not asked for.
    EXPECT_EQ(TraceText::HopRow(4, silent, false)[3], "") << "no names asked for";
}

TEST(TraceText, PingTakesOnlyAddressRows) {
    EXPECT_TRUE(TraceText::PingableIpText("1.2.3.4"));
    EXPECT_TRUE(TraceText::PingableIpText("203.0.113.130"));
    EXPECT_FALSE(TraceText::PingableIpText("1.2.3."));      // six characters
    EXPECT_FALSE(TraceText::PingableIpText("@ 12:00:00"));  // a start or end row's time
    EXPECT_FALSE(TraceText::PingableIpText("@ 12/13/2026"));
    EXPECT_FALSE(TraceText::PingableIpText(""));                // a separator
    // The check passes a seven-character address, fails six characters and fails values starting
    // with "@". It also passes a silent hop's status text, so a row that passes may hold no
    // address.
    EXPECT_TRUE(TraceText::PingableIpText("request timeout"));  // a silent hop passes the test
}

TEST(TraceText, FrameRowsCarryNumberTimeAndDate) {
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Both the time and the date carry "@ ", and the date is written month first.
    EXPECT_EQ(TraceText::FrameRow(2, at), QStringList({"#2", "@ 05:06:07", "@ 03/04/2026"}));
}

// The report's hop numbering across two traces, with separators and frame rows, and
// its rules.
TEST(TraceText, ReportNumbersHopRowsAcrossTraces) {
    // Every report row has six columns. QStringList(6) below is a separator of six empty strings.
    const QStringList start1 = {"#1", "@ 05:06:07", "@ 03/04/2026", "", "", ""};
    const QStringList end1 = {"#1", "@ 05:06:09", "@ 03/04/2026", "", "", ""};
    const QStringList start2 = {"#2", "@ 06:00:00", "@ 03/04/2026", "", "", ""};
    const QStringList end2 = {"#2", "@ 06:00:01", "@ 03/04/2026", "", "", ""};
    auto hop = [](const char* n) { return QStringList({n, "1 1 1", "203.0.113.1", "N/A", "", ""}); };
    const QList<QStringList> rows = {start1, hop("1"), hop("2"), end1, QStringList(6), start2, hop("1"), end2};
    QString html;
    TraceText::ReportBody(html, rows);
    QStringList numbers;
    // The denominator 8 is the count of all rows, but only hop rows get a number. Numbering runs
    // on across traces, so the second trace's hop "1" appears as 3/8.
    for (const QRegularExpressionMatch& m : QRegularExpression(R"((\d+)/8)").globalMatch(html)) {
        numbers.append(m.captured(0));
    }
    EXPECT_EQ(numbers, QStringList({"1/8", "2/8", "3/8"}));
    EXPECT_TRUE(html.contains("#1 start at")) << html.toStdString();
    EXPECT_TRUE(html.contains("#1 end at"));
    EXPECT_TRUE(html.contains("#2 start at"));
    EXPECT_TRUE(html.contains("05:06:07   03/04/2026")) << "the values lose their \"@\" only";
    // A rule before each frame row and after each hop's number, one at the end.
    EXPECT_EQ(html.count("<HR SIZE=\"1\">"), 4 + 3 + 1);

    QString empty;
    // With no rows the body gets no rules at all, not even the closing one.
    TraceText::ReportBody(empty, {});
    EXPECT_FALSE(empty.contains("<HR"));
}

}  // namespace
