/*
 * Checks the HTML fragments that the report functions append to a QString: the page head with its
 * title and time, counter lines, plain lines, label/value pairs, section bars and the page end.
 * The expected strings are exact, so any change to spacing or markup fails here. A parameterised
 * suite runs one piece of outside text through every append function and requires it to come out
 * escaped.
 */
#include "Report.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ReportTest, PageHeadShowsTitleAndTimeOfWriting) {
    QString text;
    // The time is written as HH:mm:ss MM/dd/yyyy, so 23:59:07 on 1 December 2031 appears as
    // "23:59:07 12/01/2031".
    ReportBegin(text, "IP Report", QDateTime(QDate(2031, 12, 1), QTime(23, 59, 7)));
    EXPECT_EQ(text,
              "<html><meta charset=\"utf-8\"><body><title>Tarn Corvinet Report</title><HR SIZE=\"2\">"
              "<H3 align=\"center\"><FONT color=\"#0033ff\">IP Report</FONT></H3>"
              "<H5 align=\"center\"><FONT>23:59:07 12/01/2031</FONT></H5>"
              "<H6 align=\"right\"><FONT>-Tarn Corvinet v4.0</FONT></H6>");
}

struct CounterCase {
    uint32_t number;
    bool highlight;
    const char* expected;
};

// Lets googletest name each parameter in failure output by its number and flag instead of by raw
// bytes.
void PrintTo(const CounterCase& c, std::ostream* out) {
    *out << c.number << (c.highlight ? " highlighted" : " plain");
}

class ReportCounterTest : public ::testing::TestWithParam<CounterCase> {};

// Per the table, zero is never highlighted even with the flag set. Values 1 to 9 turn #ff00cc, and
// 10 or more turn #ff3333. Plain lines end in "</P> " with a trailing space, while highlighted
// ones do not.
TEST_P(ReportCounterTest, OnlyHighlightedNonZeroNumbersStandOut) {
    QString text;
    ReportCounter(text, "Incoming errors", GetParam().number, GetParam().highlight);
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counters, ReportCounterTest,
    ::testing::Values(
        CounterCase{0, true, "<P>&nbsp;Incoming errors: 0</P> "},
        CounterCase{0, false, "<P>&nbsp;Incoming errors: 0</P> "},
        CounterCase{1, true, "<P><FONT color=\"#ff00cc\"><STRONG>&nbsp;Incoming errors: 1</STRONG></FONT></P>"},
        CounterCase{9, true, "<P><FONT color=\"#ff00cc\"><STRONG>&nbsp;Incoming errors: 9</STRONG></FONT></P>"},
        CounterCase{10, true, "<P><FONT color=\"#ff3333\"><STRONG>&nbsp;Incoming errors: 10</STRONG></FONT></P>"},
        CounterCase{4711, true, "<P><FONT color=\"#ff3333\"><STRONG>&nbsp;Incoming errors: 4711</STRONG></FONT></P>"},
        CounterCase{1, false, "<P>&nbsp;Incoming errors: 1</P> "},
        CounterCase{10, false, "<P>&nbsp;Incoming errors: 10</P> "}));

TEST(ReportTest, CounterUsesTheGivenFormat) {
    QString text;
    // The optional format is applied to the number, so 0x1000a with "0x%X" gives upper-case
    // "0x1000A".
    ReportCounter(text, "Interface index", 0x1000a, false, "0x%X");
    EXPECT_EQ(text, "<P>&nbsp;Interface index: 0x1000A</P> ");
}

struct EscapeCase {
    const char* name;
    // Each append function is wrapped in a lambda with one signature, so a single test body can
    // cover all of them.
    std::function<void(QString&, const QString&)> append;
    QString expected;  // with "@" for the escaped text
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class ReportEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// A host may name itself anything; what it sends must reach the page as text, never as
// markup or script.
TEST_P(ReportEscapeTest, TextsFromOutsideCannotAddMarkup) {
    // The text is not empty beforehand, which checks that existing content is left as it is and
    // that only the new argument is escaped.
    QString text = "<HR SIZE=\"1\">";  // what a tool appends on its own stays markup
    GetParam().append(text, "<script>alert(\"x\")</script> & co");
    QString expected = GetParam().expected;
    // The "@" in each expected string becomes the escaped form, where <, >, " and & become
    // entities.
    expected.replace("@", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co");
    EXPECT_EQ(text, "<HR SIZE=\"1\">" + expected);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ReportEscapeTest,
    ::testing::Values(
        EscapeCase{"Line", [](QString& t, const QString& s) { ReportLine(t, s); }, "<P>&nbsp;@</P>"},
        EscapeCase{"PairValue", [](QString& t, const QString& s) { ReportPair(t, "Whois", s); },
                   "<P>&nbsp;Whois: @</P>"},
        EscapeCase{"PairLabel", [](QString& t, const QString& s) { ReportPair(t, s, "x"); }, "<P>&nbsp;@: x</P>"},
        EscapeCase{"Section", [](QString& t, const QString& s) { ReportSection(t, s); },
                   "<HR SIZE=\"1\"><H4 align=\"center\"><FONT color=\"#009900\">@</FONT></H4><HR SIZE=\"1\">"},
        EscapeCase{"Counter", [](QString& t, const QString& s) { ReportCounter(t, s, 2, true); },
                   "<P><FONT color=\"#ff00cc\"><STRONG>&nbsp;@: 2</STRONG></FONT></P>"},
        EscapeCase{
            "Title",
            [](QString& t, const QString& s) { ReportBegin(t, s, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))); },
            "<html><meta charset=\"utf-8\"><body><title>Tarn Corvinet Report</title><HR SIZE=\"2\">"
            "<H3 align=\"center\"><FONT color=\"#0033ff\">@</FONT></H3>"
            "<H5 align=\"center\"><FONT>03:04:05 01/02/2024</FONT></H5>"
            "<H6 align=\"right\"><FONT>-Tarn Corvinet v4.0</FONT></H6>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportTest, PageEnd) {
    QString text;
    ReportEnd(text);
    EXPECT_EQ(text, "</body></html>");
}

}  // namespace
