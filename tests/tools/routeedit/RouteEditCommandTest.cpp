/*
 * Drives the route command through RunRouteEditCommand against the fake IP helper that the fixture
 * fills with two adapters and an address table. Each test checks what the command prints to stdout
 * and stderr, its exit code and the route rows it leaves behind. The tests expect 0 on success, 1
 * when a check or the platform fails, and 2 for bad usage, which is refused before the route table
 * is ever read. ReadNumber, which parses the index and metric arguments, is checked on its own.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>

#include "RouteEditCommand.h"
#include "RouteEditEngine.h"
#include "RouteEditText.h"
#include "RouteFixture.h"
#include "ScopedPlatform.h"

namespace {

using namespace RouteFixture;

// ReadNumber takes leading decimal digits, or hex digits after a 0x or 0X prefix, and stops at the
// first other character: "12abc" gives 12 and "0x1g" gives 1. A leading zero stays decimal, so
// "010" is 10. A leading space is skipped. Text with no digits, including "-1" and a bare "0x",
// gives 0.
TEST(RouteEditNumbers, IndexAndMetricReadDecimalOrHexWithItsPrefix) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"12", 12}, {"0x2", 2}, {"0X1f", 31}, {"0x", 0},   {"12abc", 12}, {" 7", 7},
                 {"abc", 0}, {"", 0},    {"-1", 0},    {"0x1g", 1}, {"010", 10},   {"4294967295", 4294967295u}};
    for (const auto& c : cases) {
        EXPECT_EQ(RouteEditEngine::ReadNumber(c.text), c.value) << c.text;
    }
}

// `corvinet route` on the fake platform: what it prints where, and its exit codes.
class RouteEditCommandTest : public ::testing::Test {
  protected:
    RouteEditCommandTest() { Install(platform.ipHelper); }

    // Both buffers are cleared first, so each assertion sees only the text of this run; the return
    // value is the command's exit code.
    int Run(const QStringList& args) {
        output.clear();
        errors.clear();
        QTextStream out(&output), err(&errors);
        return RunRouteEditCommand(args, out, err);
    }

    ScopedPlatform platform;
    QString output;
    QString errors;
};

TEST_F(RouteEditCommandTest, ListsTheRowsAsThePageDoes) {
    platform.ipHelper.routes = {Route("203.0.113.0", "255.255.255.128", "0.0.0.0", kWlanIndex, 0),
                                Route("198.51.100.64", "255.255.255.192", "0.0.0.0", kBareIndex, 3)};
    ASSERT_EQ(Run({}), 0) << errors.toStdString();
    const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Network Dest - 2\tNetmask\tGateway\tInterface(Index)\tMetric\tMAC\tAdapter Name\tNIC Vendor");
    EXPECT_EQ(lines[1], "198.51.100.64\t255.255.255.192\t0.0.0.0\t0.0.0.0\t3\t\t\t");
    EXPECT_TRUE(
        lines[2].startsWith("203.0.113.0\t255.255.255.128\t0.0.0.0\t203.0.113.10(0x5)\t0\t08-00-09-4C-41-31\t"
                            "wlan0\t"));

    ASSERT_EQ(Run({"--json"}), 0);
    // The JSON rows come in the same order as the text lines, and every value, the metric
    // included, is a string keyed by its header name.
    const QJsonArray rows = QJsonDocument::fromJson(output.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]["Interface(Index)"].toString(), "203.0.113.10(0x5)");
    EXPECT_EQ(rows[0]["Metric"].toString(), "3");

    QTemporaryDir dir;
    const QString file = dir.filePath("routes.html");
    ASSERT_EQ(Run({"--report", file}), 0) << errors.toStdString();
    QFile report(file);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(html.contains("Route Table Entry 2/2"));
    // Writing the report does not open it: the fake shell's opened list stays empty.
    EXPECT_TRUE(platform.shell.opened.isEmpty());

    // A failing table read shows the system error text on stderr and exits with 1.
    platform.ipHelper.routeError = Error::System(EACCES);
    EXPECT_EQ(Run({}), 1);
    EXPECT_TRUE(errors.contains("Permission denied"));
}

TEST_F(RouteEditCommandTest, OperationsPrintThePagesMessagesAndFailWithThem) {
    platform.ipHelper.routes = {Route("198.51.100.128", "255.255.255.192", "203.0.113.1", kWlanIndex, 3)};
    // Checks first: nothing reaches the table.
    EXPECT_EQ(Run({"add", "198.51.100.129", "255.255.255.192", "203.0.113.1"}), 1);
    EXPECT_EQ(errors, QString("corvinet route: %1\n").arg(RouteEditText::kDestinationOutsideMask));
    EXPECT_EQ(platform.ipHelper.routes.size(), 1u);

    // Without -i and -m: index 0, the kernel's choice of interface for the gateway, and
    // metric 1.
    EXPECT_EQ(Run({"add", "198.51.100.192", "255.255.255.192", "203.0.113.1"}), 0) << errors.toStdString();
    // "-i 0x2" goes through hex parsing to index 2, kEthIndex, while the metric still defaults to
    // 1.
    EXPECT_EQ(Run({"add", "198.51.100.160", "255.255.255.224", "198.51.100.1", "-i", "0x2"}), 0);
    ASSERT_EQ(platform.ipHelper.routes.size(), 3u);
    // New rows come after the existing one: index 1 is the first add and index 2 the second.
    EXPECT_EQ(platform.ipHelper.routes[1].interfaceIndex, 0u);
    EXPECT_EQ(platform.ipHelper.routes[1].metric[0], 1u);
    EXPECT_EQ(platform.ipHelper.routes[2].interfaceIndex, kEthIndex);
    EXPECT_EQ(platform.ipHelper.routes[2].metric[0], 1u);

    EXPECT_EQ(Run({"change", "198.51.100.128", "255.255.255.192", "203.0.113.1", "-m", "9"}), 0);
    EXPECT_EQ(output, QString("%1\n").arg(RouteEditText::kChanged));
    EXPECT_EQ(platform.ipHelper.routes[0].metric[0], 9u);
    // A change must match an existing row on destination, mask and gateway; the gateway differs
    // here, so nothing matches.
    EXPECT_EQ(Run({"change", "198.51.100.128", "255.255.255.192", "203.0.113.2"}), 1);
    EXPECT_EQ(errors, QString("corvinet route: %1\n").arg(RouteEditText::kNoMatchingEntry));

    // remove matches on the destination alone.
    EXPECT_EQ(Run({"remove", "198.51.100.128"}), 0);
    EXPECT_EQ(platform.ipHelper.routes.size(), 2u);
    EXPECT_EQ(Run({"remove", "198.51.100.128"}), 1);
    EXPECT_EQ(errors, QString("corvinet route: %1\n").arg(RouteEditText::kNotInTable));
    // A failing change in the platform is reported with its system error text and exit 1.
    platform.ipHelper.routeChangeError = Error::System(EPERM);
    EXPECT_EQ(Run({"remove", "198.51.100.192"}), 1);
    EXPECT_EQ(errors, "corvinet route: Operation not permitted\n");
}

TEST_F(RouteEditCommandTest, UsageErrorsExitTwoAndTouchNothing) {
    // In order: a missing gateway, an extra argument, no destination, an option remove does not
    // take, an option with no command, and an unknown command.
    const QStringList cases[] = {{"add", "198.51.100.128", "255.255.255.192"},
                                 {"change", "198.51.100.128", "255.255.255.192", "203.0.113.1", "extra"},
                                 {"remove"},
                                 {"remove", "198.51.100.128", "-m", "3"},
                                 {"-i", "2"},
                                 {"flush"}};
    for (const QStringList& args : cases) {
        EXPECT_EQ(Run(args), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(errors.isEmpty());
    }
    EXPECT_TRUE(platform.ipHelper.routes.empty());
    // Zero table reads shows that every usage error is caught before the platform is asked for
    // anything.
    EXPECT_EQ(platform.ipHelper.routeTableReads, 0);
}

}  // namespace
