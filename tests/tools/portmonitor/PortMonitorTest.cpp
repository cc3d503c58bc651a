/*
 * Tests the port monitor below the page: the text layer that turns a socket row into a tab line,
 * header and HTML report; the engine that reads the socket tables into sorted rows, takes rows out
 * and resets a TCP connection; and the command-line entry that wraps both. Disconnect is static
 * and works against a fresh read of the tables, not the engine's list, so a row that has since
 * changed or closed is reported as not connected. ScopedPlatform supplies fake tables whose rows,
 * read errors and reset errors each test sets; the fake takes a reset row out of its table and
 * records each attempt.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include "PortMonitorCommand.h"
#include "PortMonitorEngine.h"
#include "PortMonitorText.h"
#include "ScopedPlatform.h"
#include "SocketRows.h"

namespace {

using Row = SocketTable::Row;
using Result = PortMonitorEngine::DisconnectResult;
using Match = PortMonitorEngine::Match;

// Turns rows into their tab lines so a whole list compares in one assertion with a readable diff.
QStringList Lines(const std::vector<Row>& rows) {
    QStringList lines;
    for (const Row& row : rows) {
        lines.append(PortMonitorText::TabLine(row));
    }
    return lines;
}

}  // namespace

// Names go by the state's number: 1 to 12 have names, while 0, 13 and any larger value print
// UNKNOWN.
TEST(PortMonitorText, StateNames) {
    const char* expected[] = {"UNKNOWN",   "Closed",     "Listen",  "Syn_sent", "Syn_rcvd",  "Establish",  "FIN_WAIT1",
                              "FIN_WAIT2", "CLOSE_WAIT", "Closing", "LAST_ACK", "TIME_WAIT", "Delete_TCB", "UNKNOWN"};
    for (uint32_t state = 0; state < std::size(expected); ++state) {
        EXPECT_EQ(PortMonitorText::StateName(state), expected[state]) << state;
    }
    EXPECT_EQ(PortMonitorText::StateName(0xFFFFFFFF), "UNKNOWN");
}

// Columns are protocol, local address, local port, remote address, remote port and state. An
// any-address shows as empty; a port gets its service name for its protocol when one is known; UDP
// rows leave the remote fields and state empty.
TEST(PortMonitorText, ColumnsAsThePageShowsThem) {
    struct Case {
        Row row;
        const char* line;
    } cases[] = {
        // A listener on all interfaces: both addresses empty, the remote port 0.
        {TcpRow("", 22, "", 0, SocketTable::kListen), "TCP\t\t22 (ssh)\t\t0\tListen"},
        {TcpRow("198.51.100.101", 40000, "198.51.100.60", 80, SocketTable::kEstablished),
         "TCP\t198.51.100.101\t40000\t198.51.100.60\t80 (http)\tEstablish"},
        // TCP names for TCP rows, UDP names for UDP rows.
        {TcpRow("127.0.0.1", 81, "127.0.0.1", 4, SocketTable::kTimeWait),
         "TCP\t127.0.0.1\t81 (Vexa/hosts2-ns)\t127.0.0.1\t4\tTIME_WAIT"},
        {UdpRow("", 81), "UDP\t\t81 (hosts2-ns)\t\t\t"},
        {UdpRow("203.0.113.10", 137), "UDP\t203.0.113.10\t137 (netbios-ns)\t\t\t"},
        {TcpRow("::", 443, "::", 0, SocketTable::kListen), "TCPv6\t\t443 (https)\t\t0\tListen"},
        {TcpRow("::ffff:198.51.100.101", 8080, "::ffff:198.51.100.60", 51000, SocketTable::kCloseWait),
         "TCPv6\t::ffff:198.51.100.101\t8080 (http-proxy)\t::ffff:198.51.100.60\t51000\tCLOSE_WAIT"},
        {UdpRow("::1", 53), "UDPv6\t::1\t53 (domain)\t\t\t"},
        {TcpRow("1.2.3.4", 1, "0.0.0.1", 65535, 99), "TCP\t1.2.3.4\t1 (tcpmux)\t0.0.0.1\t65535\tUNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortMonitorText::TabLine(c.row), c.line);
    }
    // The count is appended only when it is not zero.
    EXPECT_EQ(PortMonitorText::ProtocolHeader(0), "Protocol");
    EXPECT_EQ(PortMonitorText::ProtocolHeader(1), "Protocol - 1");
    EXPECT_EQ(PortMonitorText::ProtocolHeader(20000), "Protocol - 20000");
}

// Each row gets "k/n", a rule, then its six fields; one more rule closes the list, so n rows give
// n+1 rules and none give none. Two rows: 1/2 and 2/2, three rules.
TEST(PortMonitorText, ReportNumbersEachRowBetweenRules) {
    const QString rule = "<HR SIZE=\"1\">";
    QString empty;
    PortMonitorText::AppendReport(empty, {});
    EXPECT_EQ(empty.count(rule), 0);
    EXPECT_TRUE(empty.contains("TCP/UDP Port State"));

    QString text;
    PortMonitorText::AppendReport(text, {TcpRow("", 80, "", 0, SocketTable::kListen), UdpRow("", 53)});
    EXPECT_EQ(text.count(rule), 3);
    const QString first = "<P>&nbsp;1/2</P>" + rule + "<P>&nbsp;Protocol: TCP</P><P>&nbsp;Local Address: </P>" +
                          "<P>&nbsp;Local Port: 80 (http)</P><P>&nbsp;Remote Address: </P>" +
                          "<P>&nbsp;Remote Port: 0</P><P>&nbsp;Connect State: Listen</P>";
    const QString second = "<P>&nbsp;2/2</P>" + rule + "<P>&nbsp;Protocol: UDP</P><P>&nbsp;Local Address: </P>" +
                           "<P>&nbsp;Local Port: 53 (domain)</P><P>&nbsp;Remote Address: </P>" +
                           "<P>&nbsp;Remote Port: </P><P>&nbsp;Connect State: </P>" + rule + "</body></html>";
    EXPECT_TRUE(text.contains(first + second)) << text.toStdString();
}

class PortMonitorEngineTest : public ::testing::Test {
  protected:
    ScopedPlatform platform;
    PortMonitorEngine engine;
};

TEST_F(PortMonitorEngineTest, RowsComeInTheOrderOfTheProtocolTextsThenEndpoints) {
    platform.sockets.rows = {
        UdpRow("::", 5353),
        UdpRow("0.0.0.0", 68),
        TcpRow("198.51.100.101", 40000, "198.51.100.60", 80, SocketTable::kEstablished),
        TcpRow("::", 22, "::", 0, SocketTable::kListen),
        TcpRow("", 22, "", 0, SocketTable::kListen),
        TcpRow("198.51.100.101", 39999, "198.51.100.60", 80, SocketTable::kEstablished),
        TcpRow("127.0.0.1", 631, "", 0, SocketTable::kListen),
        UdpRow("127.0.0.1", 53),
        TcpRow("198.51.100.20", 1, "", 0, SocketTable::kListen),  // 198 > 127 byte by byte
    };
    engine.Refresh();
    EXPECT_EQ(Lines(engine.Rows()), QStringList({
                                        "TCP\t\t22 (ssh)\t\t0\tListen",
                                        "TCP\t127.0.0.1\t631 (ipp)\t\t0\tListen",
                                        "TCP\t198.51.100.20\t1 (tcpmux)\t\t0\tListen",
                                        "TCP\t198.51.100.101\t39999\t198.51.100.60\t80 (http)\tEstablish",
                                        "TCP\t198.51.100.101\t40000\t198.51.100.60\t80 (http)\tEstablish",
                                        "TCPv6\t\t22 (ssh)\t\t0\tListen",
                                        "UDP\t\t68 (dhcpc)\t\t\t",
                                        "UDP\t127.0.0.1\t53 (domain)\t\t\t",
                                        "UDPv6\t\t5353\t\t\t",
                                    }));
    EXPECT_EQ(platform.sockets.reads, 4) << "each table read once";

    // TCP only: the two TCP tables are read, giving the five TCP rows and the one TCPv6 row.
    engine.Refresh(true, false);
    EXPECT_EQ(engine.Rows().size(), 6u);
    EXPECT_EQ(platform.sockets.reads, 6);
}

// A table that fails to read drops just its protocol's rows; the other protocol is still listed
// and no error comes back.
TEST_F(PortMonitorEngineTest, ATableThatCannotBeReadLeavesOnlyItsRowsOut) {
    platform.sockets.rows = {UdpRow("", 53), TcpRow("", 22, "", 0, SocketTable::kListen)};
    platform.sockets.tcpReadError = Error::System(EACCES);
    engine.Refresh();
    EXPECT_EQ(Lines(engine.Rows()), QStringList{"UDP\t\t53 (domain)\t\t\t"});
    platform.sockets.tcpReadError = {};
    platform.sockets.udpReadError = Error::System(EPROTONOSUPPORT);
    engine.Refresh();
    EXPECT_EQ(Lines(engine.Rows()), QStringList{"TCP\t\t22 (ssh)\t\t0\tListen"});
}

// WholeEndpoint resets the connection with the same addresses and ports in the same family;
// RemoveRow returns the index the row had, or nullopt once it is gone. LocalPortRemoteAddress
// takes the first established row in the fake's order: first, since second was put back at the
// end, with the TIME_WAIT row skipped.
TEST_F(PortMonitorEngineTest, DisconnectResetsTheChosenConnectionOrTheFirstOfItsPortAndHost) {
    const Row listener = TcpRow("", 8080, "", 0, SocketTable::kListen);
    const Row closing = TcpRow("198.51.100.101", 8080, "198.51.100.60", 50000, SocketTable::kTimeWait);
    const Row first = TcpRow("198.51.100.101", 8080, "198.51.100.60", 50001, SocketTable::kEstablished, 7);
    const Row second = TcpRow("198.51.100.101", 8080, "198.51.100.60", 50002, SocketTable::kEstablished, 8);
    const Row otherHost = TcpRow("198.51.100.101", 8080, "198.51.100.61", 50001, SocketTable::kEstablished);
    const Row sameTupleV6 = TcpRow("::ffff:198.51.100.101", 8080, "::ffff:198.51.100.60", 1, SocketTable::kEstablished);
    platform.sockets.rows = {sameTupleV6, otherHost, second, first, closing, listener};
    engine.Refresh();
    // Of two connections from one host to one local port, the page resets the chosen one
    // and then takes its row out.
    const auto chosen = std::ranges::find(engine.Rows(), second);
    ASSERT_NE(chosen, engine.Rows().end());
    const size_t index = size_t(chosen - engine.Rows().begin());
    EXPECT_EQ(PortMonitorEngine::Disconnect(second, Match::WholeEndpoint).result, Result::Done);
    ASSERT_EQ(platform.sockets.destroyed.size(), 1u);
    EXPECT_EQ(platform.sockets.destroyed[0], second);
    EXPECT_EQ(engine.RemoveRow(second), index);
    EXPECT_EQ(engine.Rows().size(), 5u);
    EXPECT_EQ(std::ranges::count(engine.Rows(), second), 0);
    EXPECT_EQ(engine.RemoveRow(second), std::nullopt);

    // Given only the local port and the remote address, the first established one goes.
    Row named;
    named.remoteAddress = first.remoteAddress;
    named.localPort = 8080;
    platform.sockets.rows.push_back(second);
    EXPECT_EQ(PortMonitorEngine::Disconnect(named, Match::LocalPortRemoteAddress).result, Result::Done);
    EXPECT_EQ(platform.sockets.destroyed.back(), first);

    // IPv6 rows are matched among IPv6 sockets.
    EXPECT_EQ(PortMonitorEngine::Disconnect(sameTupleV6, Match::WholeEndpoint).result, Result::Done);
    EXPECT_EQ(platform.sockets.destroyed.back(), sameTupleV6);
}

// A row with the same endpoints but no longer established, or a different connection, does not
// match, and nothing is reset. A refusal returns the system's error; ENOENT from the reset counts
// as not connected. Both failed attempts are still recorded by the fake.
TEST_F(PortMonitorEngineTest, DisconnectWithoutAMatchOrAgainstTheSystemsRefusal) {
    const Row connection = TcpRow("198.51.100.101", 40000, "198.51.100.60", 80, SocketTable::kEstablished);
    platform.sockets.rows = {connection};
    engine.Refresh();

    // Gone from the table, or only another connection from that host to that port left.
    platform.sockets.rows = {TcpRow("198.51.100.101", 40000, "198.51.100.60", 80, SocketTable::kFinWait2),
                             TcpRow("198.51.100.102", 40000, "198.51.100.60", 81, SocketTable::kEstablished)};
    EXPECT_EQ(PortMonitorEngine::Disconnect(connection, Match::WholeEndpoint).result, Result::NotConnected);
    EXPECT_TRUE(platform.sockets.destroyed.empty());

    // Refused with the system's reason; gone between the read and the reset is not
    // connected.
    platform.sockets.rows = {connection};
    platform.sockets.destroyError = Error::System(EPERM);
    const PortMonitorEngine::Disconnection refused = PortMonitorEngine::Disconnect(connection, Match::WholeEndpoint);
    EXPECT_EQ(refused.result, Result::Refused);
    EXPECT_EQ(refused.error, Error::System(EPERM));
    platform.sockets.destroyError = Error::System(ENOENT);
    EXPECT_EQ(PortMonitorEngine::Disconnect(connection, Match::WholeEndpoint).result, Result::NotConnected);
    EXPECT_EQ(platform.sockets.destroyed.size(), 2u);

    EXPECT_FALSE(PortMonitorEngine::CanDisconnect(UdpRow("", 53)));
    EXPECT_FALSE(PortMonitorEngine::CanDisconnect(TcpRow("", 22, "", 0, SocketTable::kListen)));
    EXPECT_TRUE(PortMonitorEngine::CanDisconnect(connection));
}

class PortMonitorCommandTest : public ::testing::Test {
  protected:
    // Runs the command with fresh streams and flushes both, so out and err hold all of its text
    // when the status comes back.
    int Command(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        const int status = RunPortMonitorCommand(args, o, e);
        o.flush();
        e.flush();
        return status;
    }

    ScopedPlatform platform;
    QString out, err;
};

// The plain output is the page's header and lines; --udp and --tcp keep one protocol; --json gives
// an array of rows. --report writes the HTML and still prints the list, and a report into a folder
// that does not exist gives status 1.
TEST_F(PortMonitorCommandTest, PrintsTheListAsThePageShowsIt) {
    platform.sockets.rows = {UdpRow("", 53), TcpRow("", 22, "", 0, SocketTable::kListen)};
    EXPECT_EQ(Command({}), 0);
    EXPECT_EQ(out,
              "Protocol - 2\tLocal Address\tLocal Port\tRemote Address\tRemote Port\tConnect State\n"
              "TCP\t\t22 (ssh)\t\t0\tListen\n"
              "UDP\t\t53 (domain)\t\t\t\n");
    EXPECT_EQ(Command({"--udp"}), 0);
    EXPECT_TRUE(out.startsWith("Protocol - 1\t")) << out.toStdString();
    EXPECT_EQ(Command({"--tcp", "--json"}), 0);
    const QJsonArray rows = QJsonDocument::fromJson(out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["localPort"].toString(), "22 (ssh)");
    EXPECT_EQ(rows[0].toObject()["state"].toString(), "Listen");

    platform.sockets.rows.clear();
    QTemporaryDir dir;
    const QString report = dir.filePath("ports.html");
    EXPECT_EQ(Command({"--report", report}), 0);
    EXPECT_TRUE(out.startsWith("Protocol\tLocal Address\t"));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("<HR SIZE=\"1\">"));
    EXPECT_EQ(Command({"--report", dir.filePath("missing/ports.html")}), 1);
}

// --disconnect takes the remote address and the local port; an IPv4-mapped address picks the IPv6
// socket, whose state 5 is Establish. The second call finds the row gone and fails with status 1.
// Each usage error returns 2 with the prefixed message and attempts no reset.
TEST_F(PortMonitorCommandTest, DisconnectAndUsageErrors) {
    platform.sockets.rows = {TcpRow("::ffff:198.51.100.101", 8080, "::ffff:198.51.100.60", 5, 5),
                             TcpRow("198.51.100.101", 40000, "198.51.100.60", 80, SocketTable::kEstablished)};
    EXPECT_EQ(Command({"--disconnect", "198.51.100.60", "40000"}), 0);
    EXPECT_EQ(platform.sockets.rows.size(), 1u);
    EXPECT_EQ(Command({"--disconnect", "198.51.100.60", "40000"}), 1);
    EXPECT_EQ(err, "corvinet ports: Error closing connection,the port is not connected\n");
    platform.sockets.destroyError = Error::System(EPERM);
    EXPECT_EQ(Command({"--disconnect", "::ffff:198.51.100.60", "8080"}), 1);
    EXPECT_EQ(err, "corvinet ports: Error closing connection. Disconnect needs root\n");
    ASSERT_EQ(platform.sockets.destroyed.size(), 2u);
    EXPECT_EQ(platform.sockets.destroyed.back().family, SocketTable::Family::Ipv6);

    const QStringList usage[] = {
        {"--disconnect", "198.51.100.60"},
        {"--disconnect", "host1", "80"},
        {"--disconnect", "198.51.100.60", "65536"},
        {"--watch", "0"},
        {"--watch", "soon"},
        {"extra"},
    };
    for (const QStringList& args : usage) {
        EXPECT_EQ(Command(args), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(err.startsWith("corvinet ports: ")) << err.toStdString();
    }
    EXPECT_EQ(platform.sockets.destroyed.size(), 2u);
}

// EACCES and EPERM get fixed reasons; any other error uses the system's text. The command puts the
// reason after ". " on one line, the page's message on a line of its own.
TEST_F(PortMonitorCommandTest, ARefusedResetSaysWhyAfterTheFailure) {
    const Row connection = TcpRow("198.51.100.101", 40000, "198.51.100.60", 80, SocketTable::kEstablished);
    const struct {
        Error error;
        QString reason;
    } cases[] = {
        {Error::System(EACCES), "not your connection"},   // another user's, or a listener
        {Error::System(EPERM), "Disconnect needs root"},  // nobody here may reset
        {Error::System(EOPNOTSUPP), Error::System(EOPNOTSUPP).Text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        platform.sockets.rows = {connection};
        platform.sockets.destroyError = c.error;
        EXPECT_EQ(Command({"--disconnect", "198.51.100.60", "40000"}), 1);
        // The command's one line, and the page's message with the reason on a line of its own.
        EXPECT_EQ(err, "corvinet ports: Error closing connection. " + c.reason + "\n");
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(PortMonitorText::CloseFailedMessage(c.error), "Error closing connection.\n" + c.reason);
    }
    EXPECT_EQ(platform.sockets.destroyed.size(), 3u);
}
