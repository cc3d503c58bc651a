/*
 * Checks the HTML report that IpConfigText::Report builds from an IpReportData. It covers the
 * order of the sections, the adapter lines, the TCP, UDP and IP counters with their coloured
 * alerts, the routing table and ARP cache with their list texts, and what each section says when
 * its data cannot be read. The helpers Paragraphs and Section turn the HTML back into plain lines,
 * so most tests compare lists of strings, and a few search the raw HTML for colours and rules. The
 * fixture fills both data and the ScopedPlatform's fake IP helper before each test builds the
 * report.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "AdapterFields.h"
#include "IpConfigText.h"
#include "ScopedPlatform.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The report's paragraphs as plain text, one per line, markup and rules left out.
QStringList Paragraphs(const QString& html) {
    QStringList lines;
    // Splitting on the closing tag gives one chunk per paragraph. The text after the last </P>,
    // such as the closing body tags, is markup only and ends up empty.
    for (QString p : html.split("</P>")) {
        // The class [^>]* stops at the first '>', so each tag is removed on its own and the text
        // between tags stays.
        p.remove(QRegularExpression("<[^>]*>"));
        // The report indents lines with &nbsp;, so dropping it lets "&nbsp;Route Entry: 2 of 2"
        // compare as "Route Entry: 2 of 2".
        p.replace("&nbsp;", "");
        p = p.trimmed();
        // Chunks that held only markup, such as rules, are empty by now and are skipped.
        if (!p.isEmpty()) {
            lines.append(p);
        }
    }
    return lines;
}

// The paragraphs from `heading`'s section up to the next heading.
QStringList Section(const QString& html, const QString& heading) {
    // The marker matches the heading's closing markup, not just its text, so it finds the heading
    // itself. Starting after the marker keeps the heading text out of the first paragraph, which
    // Paragraphs would otherwise join to it.
    const QString marker = ">" + heading + "</FONT></H4>";
    const qsizetype start = html.indexOf(marker);
    // A missing heading yields an empty list, so a comparison fails instead of reading a wrong
    // range.
    if (start < 0) {
        return {};
    }
    const qsizetype body = start + marker.size();
    const qsizetype end = html.indexOf("<H4", body);
    // The last section has no following <H4>. In that case mid with -1 takes the rest of the page.
    return Paragraphs(html.mid(body, end < 0 ? -1 : end - body));
}

// Gives a named adapter a fixed MAC; callers set every other field themselves.
AdapterInfo Adapter(const char* name, uint32_t index) {
    AdapterInfo a;
    a.name = name;
    a.index = index;
    a.mac = {0x00, 0x0C, 0x29, 0x4C, 0x41, 0x30};
    return a;
}

// Turns a braced list into the counter map type that each statistics table uses.
std::map<std::string, int64_t> Counters(std::initializer_list<std::pair<const std::string, int64_t>> list) {
    return std::map<std::string, int64_t>(list);
}

class IpConfigReportTest : public ::testing::Test {
  protected:
    IpConfigReportTest() {
        // The two adapters cover opposite cases: eth0 fills almost every field the page can show,
        // and eth1 almost none.
        AdapterInfo dhcp = Adapter("eth0", 2);
        dhcp.description = "Office";
        dhcp.dhcpEnabled = true;
        dhcp.currentAddress = {"198.51.100.101", "255.255.255.128"};
        dhcp.addressList = {{"198.51.100.101", "255.255.255.128"}, {"198.51.100.102", "255.255.255.128"}};
        dhcp.ipv6Addresses = {"2001:db8::65", "fe80::20c:29ff:fe4c:4130"};
        dhcp.gatewayList = {{"198.51.100.1", ""}};
        dhcp.dhcpServer = {"198.51.100.1", ""};
        dhcp.haveWins = true;
        dhcp.primaryWins = {"198.51.100.3", ""};
        dhcp.leaseObtained = 1797073200;
        dhcp.leaseExpires = 1797076800;
        AdapterInfo none = Adapter("eth1", 3);
        none.mac = {0, 0, 0, 0, 0, 0};
        none.currentAddress = {"0.0.0.0", "0.0.0.0"};
        none.addressList = {{"0.0.0.0", "0.0.0.0"}};
        data.adapters = {dhcp, none};
        // The adapters are copied into the fake helper as well. Its per-adapter entry for index 2
        // supplies eth0's autoconfiguration lines (Yes, No) and its DNS server.
        platform.ipHelper.adapters = data.adapters;
        platform.ipHelper.perAdapter[2] = {true, false, {"198.51.100.53"}};
        data.hostName = "labpc";
        // InReceives is above 2^31 (2147483648), so the expected "Datagrams received: 3000000000"
        // shows that the counter is not cut to a signed 32-bit value.
        data.statistics.snmp["Ip"] = Counters({{"Forwarding", 2},
                                               {"DefaultTTL", 64},
                                               {"InReceives", 3000000000},
                                               {"InHdrErrors", 3},
                                               {"InDiscards", 12},
                                               {"FragOKs", 7}});
        // InSegs is above 2^32 (4294967296) and MaxConn is -1, so these counters check full 64-bit
        // width and negative values.
        data.statistics.snmp["Tcp"] = Counters({{"RtoAlgorithm", 1},
                                                {"RtoMin", 200},
                                                {"RtoMax", 120000},
                                                {"MaxConn", -1},
                                                {"AttemptFails", 12},
                                                {"InSegs", 9000000000}});
        // Only two UDP counters are given, and the UDP test expects each of the others printed as
        // 0.
        data.statistics.snmp["Udp"] = Counters({{"InDatagrams", 5}, {"InErrors", 0}});
        // These three values appear as the network interfaces count, the cumulative TCP
        // connections and the UDP listener table entries.
        data.statistics.interfaces = 3;
        data.statistics.tcpConnections = 4;
        data.statistics.udpEndpoints = 6;
    }

    QString Build() {
        QString text;
        // A fixed time is passed, so the output is the same on every run.
        IpConfigText::Report(text, data, QDateTime(QDate(2026, 12, 13), QTime(6, 0)));
        return text;
    }

    ScopedPlatform platform;
    IpReportData data;
};

}  // namespace

TEST_F(IpConfigReportTest, SectionsInOrderAndTheAdaptersAsThePageRulesSay) {
    const QString html = Build();
    qsizetype at = 0;
    for (const char* heading :
         {"IP Configuration", "TCP Statistics", "UDP Statistics", "IP Statistics", "IP Routing Table", "ARP Cache"}) {
        const qsizetype next = html.indexOf(QString(">") + heading + "</FONT></H4>");
        EXPECT_GT(next, at) << heading;
        at = next;
    }
    EXPECT_TRUE(html.contains(">IP Report</FONT></H3>"));
    EXPECT_TRUE(html.endsWith("</body></html>"));

    // eth0 has only a primary WINS server, so "WINS Server 2:" is left empty. eth1's all-zero MAC
    // gives an empty MAC line and no vendor line.
    const QStringList expected = {
        "Host Name: labpc",
        // DHCP, a second address, DNS from the per-adapter data, WINS without a second server.
        "Adapter Name: eth0",
        "Description: Office",
        "MAC Address: 00-0C-29-4C-41-30",
        "NIC Vendor: Vmware",
        "DHCP Enabled: Yes",
        "DHCP Server: 198.51.100.1",
        "IP Address: 198.51.100.101",
        "IP Address: 198.51.100.102",
        "IPv6 Address: 2001:db8::65",
        "IPv6 Address: fe80::20c:29ff:fe4c:4130",
        "Subnet Mask: 255.255.255.128",
        "Default Gateway: 198.51.100.1",
        "Auto Configuration Enabled: Yes",
        "Auto Configuration Active: No",
        "DNS Servers: 198.51.100.53",
        "WINS Server: 198.51.100.3",
        "WINS Server 2:",
        "Lease Obtained: " + LeaseTimeText(1797073200),
        "Lease Expires: " + LeaseTimeText(1797076800),
        // No DHCP, no WINS, no per-adapter data, only "0.0.0.0": listed as it is.
        "Adapter Name: eth1",
        "Description:",
        "MAC Address:",
        "DHCP Enabled: No",
        "IP Address: 0.0.0.0",
        "Subnet Mask: 0.0.0.0",
        "WINS Server: No",
    };
    EXPECT_EQ(Section(html, "IP Configuration"), expected);
}

TEST_F(IpConfigReportTest, CountersArePrintedInFullWithTheirAlerts) {
    const QString html = Build();
    const QStringList tcp = Section(html, "TCP Statistics");
    // The named algorithms are 2 to 4, so RtoAlgorithm 1 prints as Others, as 5 does in the loop
    // below.
    EXPECT_EQ(tcp.value(0), "Time-out algorithm: Others");
    EXPECT_TRUE(tcp.contains("Maximum connections: -1"));
    EXPECT_TRUE(tcp.contains("Segments received: 9000000000"));
    EXPECT_TRUE(tcp.contains("Cumulative connections: 4"));
    // Only six TCP counters and the connection count are given, yet the section has 15 lines, so
    // counters that are absent still get a line.
    EXPECT_EQ(tcp.size(), 15);
    // Failed attempts are 12 here, so that line is wrapped in red bold markup.
    EXPECT_TRUE(html.contains("<FONT color=\"#ff3333\"><STRONG>&nbsp;Failed connection attempts: 12</STRONG>"));

    const QStringList udp = Section(html, "UDP Statistics");
    EXPECT_EQ(udp, QStringList({"Received datagrams: 5", "Datagrams no port: 0", "Error datagrams received: 0",
                                "Datagrams transmitted: 0", "Entries in UDP listener table: 6"}));

    const QStringList ip = Section(html, "IP Statistics");
    // Forwarding 2 prints as Disabled; the loop below sets 1 and expects Enabled.
    EXPECT_EQ(ip.value(0), "IP forwarding: Disabled");
    // There are 23 lines with only six IP counters given. Absent ones, such as routing discards,
    // print as 0.
    EXPECT_EQ(ip.size(), 23);
    for (const char* line :
         {"Datagrams received: 3000000000", "Routing datagrams discarded: 0", "Datagrams  successfully fragmented: 7",
          "Network interfaces count: 3", "IP addresses associated: 0", "Routes in IP routing table: 0"}) {
        EXPECT_TRUE(ip.contains(line)) << line;
    }
    // Header errors are marked in a different colour from discarded datagrams.
    EXPECT_TRUE(html.contains("<FONT color=\"#ff00cc\"><STRONG>&nbsp;Received header errors: 3</STRONG>"));
    EXPECT_TRUE(html.contains("<FONT color=\"#ff3333\"><STRONG>&nbsp;Received datagrams discarded: 12</STRONG>"));

    // The algorithms the list names, and forwarding on.
    for (const auto& [value, text] : std::vector<std::pair<int, QString>>{
             {2, "Constant Time-out"}, {3, "MIL-STD-1778"}, {4, "Van Jacobson"}, {5, "Others"}}) {
        data.statistics.snmp["Tcp"]["RtoAlgorithm"] = value;
        // Forwarding is set to 1 on every pass, so each case also checks the Enabled text.
        data.statistics.snmp["Ip"]["Forwarding"] = 1;
        EXPECT_EQ(Section(Build(), "TCP Statistics").value(0), "Time-out algorithm: " + text);
        EXPECT_EQ(Section(Build(), "IP Statistics").value(0), "IP forwarding: Enabled");
    }
}

TEST_F(IpConfigReportTest, TablesThatCannotBeReadSaySoAndTheRestIsWritten) {
    // Only the UDP table is removed, so the TCP section keeps its full 15 lines.
    data.statistics.snmp.erase("Udp");
    QString html = Build();
    EXPECT_EQ(Section(html, "UDP Statistics"), QStringList({"Can not get UDP Statistics"}));
    // The fixture gives no routes or neighbours, and the empty lists print the same "Can not get"
    // line as an unreadable table.
    EXPECT_EQ(Section(html, "IP Routing Table"), QStringList({"Can not get IP Routing Table"}));
    EXPECT_EQ(Section(html, "ARP Cache"), QStringList({"Can not get ARP Cache"}));
    EXPECT_EQ(Section(html, "TCP Statistics").size(), 15);

    // A statistics error replaces all three counter sections, while the adapters are still
    // written.
    data.statisticsError = Error::System(EACCES);
    html = Build();
    EXPECT_EQ(Section(html, "TCP Statistics"), QStringList({"Can not get TCP Statistics"}));
    EXPECT_EQ(Section(html, "UDP Statistics"), QStringList({"Can not get UDP Statistics"}));
    EXPECT_EQ(Section(html, "IP Statistics"), QStringList({"Can not get IP Statistics"}));
    EXPECT_TRUE(Section(html, "IP Configuration").contains("Adapter Name: eth1"));
}

TEST_F(IpConfigReportTest, RoutesAndNeighboursWithTheirListEntries) {
    IpHelper::RouteRow remote;
    remote.destination = inet_addr("203.0.113.128");
    remote.mask = inet_addr("255.255.255.128");
    remote.gateway = inet_addr("203.0.113.1");
    remote.interfaceIndex = 0x1A;
    remote.type = 4;
    remote.protocol = 8;
    remote.age = 30;
    remote.metric[0] = 100;
    IpHelper::RouteRow odd = remote;  // values the lists have no entry for
    // No address row has index 3, so this route has no Interface IP or reassembly size lines. Type
    // 5 and protocol 16 fall past their lists, so those lines are left out too.
    odd.interfaceIndex = 3;
    odd.type = 5;
    odd.protocol = 16;
    data.routes = {remote, odd};
    data.addresses = {{inet_addr("198.51.100.101"), 2, 0, 0, 65535}, {inet_addr("203.0.113.10"), 0x1A, 0, 0, 1500}};
    // The first neighbour's address has eight bytes, and only the first six are printed. The
    // second has none and prints as zeros. Types 4 and 2 read static and invalid.
    data.neighbours = {{2, inet_addr("198.51.100.20"), {0x00, 0x00, 0x0C, 0x4C, 0x41, 0x20, 0x99, 0x98}, 4},
                       {2, inet_addr("198.51.100.99"), {}, 2}};
    const QString html = Build();

    const QStringList expected = {
        "Route Entry: 1 of 2",
        "Interface index: 0x1A",
        "Network Destination: 203.0.113.128",
        "Netmask: 255.255.255.128",
        "Interface IP: 203.0.113.10",
        "Received datagrams max reassembly size: 1500",
        "Multi-path route conditions: 0",
        "Gateway: 203.0.113.1",
        "Route type: Remote",
        "Protocol generated route: Berkeley RIP or RIP-II",
        "Age of route: 30",
        "Autonomous system number of next hop: 0",
        "Protocol-specific metric1: 100",
        "Protocol-specific metric2: -1",
        "Protocol-specific metric3: -1",
        "Protocol-specific metric4: -1",
        "Protocol-specific metric5: -1",
        "Route Entry: 2 of 2",
        "Interface index: 0x3",
        "Network Destination: 203.0.113.128",
        "Netmask: 255.255.255.128",
        "Multi-path route conditions: 0",
        "Gateway: 203.0.113.1",
        "Age of route: 30",
        "Autonomous system number of next hop: 0",
        "Protocol-specific metric1: 100",
        "Protocol-specific metric2: -1",
        "Protocol-specific metric3: -1",
        "Protocol-specific metric4: -1",
        "Protocol-specific metric5: -1",
    };
    EXPECT_EQ(Section(html, "IP Routing Table"), expected);
    EXPECT_EQ(Section(html, "ARP Cache"),
              QStringList({"ARP Cache Entry: 1 of 2", "Index: 0x2", "IP: 198.51.100.20",
                           "MAC Address: 00-00-0C-4C-41-20", "Type: static", "ARP Cache Entry: 2 of 2", "Index: 0x2",
                           "IP: 198.51.100.99", "MAC Address: 00-00-00-00-00-00", "Type: invalid"}));
    // A rule between entries, none before the first.
    EXPECT_TRUE(html.contains("<HR SIZE=\"1\"><P>&nbsp;Route Entry: 2 of 2</P>"));
    EXPECT_TRUE(html.contains("</H4><HR SIZE=\"1\"><P>&nbsp;Route Entry: 1 of 2</P>"));
    // The counts come from the route and address lists in data. Earlier tests, with both lists
    // empty, expect 0 here.
    EXPECT_TRUE(Section(html, "IP Statistics").contains("Routes in IP routing table: 2"));
    EXPECT_TRUE(Section(html, "IP Statistics").contains("IP addresses associated: 2"));
}

// Every index inside a list must give its entry. The first index past the end, and the largest
// uint32_t, must both give an empty string.
TEST(IpConfigListTest, EveryListEntryAndNothingBeyond) {
    const struct {
        QString (*text)(uint32_t);
        std::vector<QString> entries;
    } lists[] = {
        {IpConfigText::RouteTypeText, {"invalid", "other", "invalid", "local", "Remote"}},
        {IpConfigText::NeighbourTypeText, {"invalid", "other", "invalid", "dynamic", "static"}},
        {IpConfigText::RouteProtocolText,
         {"invalid", "other", "local", "static route", "ICMP redirect", "Exterior Gateway Protocol",
          "Gateway-Gateway Protocol", "FuzzBall HelloSpeak", "Berkeley RIP or RIP-II", "Dual IS-IS", "ISO 9542",
          "Cisco IGRP", "BBN SPF IGP", "Open Shortest Path First", "Border Gateway Protocol",
          "InterDomain Policy Routing"}},
    };
    for (const auto& list : lists) {
        for (uint32_t i = 0; i < list.entries.size(); ++i) {
            EXPECT_EQ(list.text(i), list.entries[i]) << i;
        }
        // Checks the boundary: size() is one past the last valid index.
        EXPECT_EQ(list.text(uint32_t(list.entries.size())), "");
        EXPECT_EQ(list.text(0xFFFFFFFF), "");
    }
}

TEST_F(IpConfigReportTest, TenThousandRoutesAndNeighboursAreAllWritten) {
    // How fast: bench/IpReportBench.cpp.
    IpHelper::RouteRow route;
    route.destination = inet_addr("198.51.100.50");
    route.mask = 0xFFFFFFFF;
    route.gateway = inet_addr("203.0.113.1");
    route.interfaceIndex = 3;
    route.type = 4;
    route.protocol = 3;
    // route.interfaceIndex is 3 while the 20 address rows use indexes 10 to 29, so no route finds
    // an Interface IP. The test checks that every entry is still written and numbered up to the
    // last.
    data.routes.assign(10000, route);
    // Type 3 reads as dynamic in the neighbour list, and the MAC has exactly six bytes.
    data.neighbours.assign(10000, {3, inet_addr("203.0.113.20"), {0x08, 0x00, 0x09, 0x4C, 0x41, 0x20}, 3});
    for (uint32_t i = 0; i < 20; ++i) {
        data.addresses.push_back({inet_addr("203.0.113.10"), 10 + i, 0, 0, 65535});
    }
    const QString html = Build();
    EXPECT_TRUE(html.contains("Route Entry: 10000 of 10000"));
    EXPECT_TRUE(html.contains("ARP Cache Entry: 10000 of 10000"));
}
