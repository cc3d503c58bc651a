#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "NicVendorTable.h"
#include "Report.h"
#include "ScanIpEngine.h"
#include "ScanIpText.h"

namespace {

using Mac = std::array<uint8_t, 6>;
const Mac kVendorMac{0x00, 0x0C, 0x29, 0x4C, 0x41, 0x21};
const Mac kNoVendorMac{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};  // locally administered

QString Vendor(const Mac& mac) {
    const char* name = NicVendorTable().Lookup(mac.data());
    return name ? QString(name) : QString();
}

ScanFinding Finding(const char* ip, const QString& name, const QString& group = {}, Mac mac = {}) {
    ScanFinding f;
    f.address = inet_addr(ip);
    f.name = name;
    f.group = group;
    f.mac = mac;
    return f;
}

TEST(ScanIpEngine, FindingsMergeIntoOneRowPerAddressAndRealNamesStay) {
    ASSERT_FALSE(Vendor(kVendorMac).isEmpty());
    ASSERT_TRUE(Vendor(kNoVendorMac).isEmpty());
    const QString vendor = Vendor(kVendorMac);
    const QString macText = "00-0C-29-4C-41-21";
    struct Step {
        ScanFinding finding;
        int rows;  // after the step
        // The row of the finding's address: Name, IP, MAC, Vendor, Group, Tcp Open.
        QStringList columns;
    };
    const Step steps[] = {
        // Neither name nor MAC: no row.
        {Finding("198.51.100.21", ""), 0, {}},
        {Finding("198.51.100.21", "", "", kVendorMac), 1, {"?-" + vendor, "198.51.100.21", macText, vendor, "", ""}},
        {Finding("198.51.100.21", "host21.lab"), 1, {"host21.lab", "198.51.100.21", macText, vendor, "", ""}},
        // A real name is never replaced; the group is filled in.
        {Finding("198.51.100.21", "LABPC1", "LABGROUP"),
         1,
         {"host21.lab", "198.51.100.21", macText, vendor, "LABGROUP", ""}},
        {Finding("198.51.100.22", "", "", kNoVendorMac), 2, {"?", "198.51.100.22", "02-00-5E-10-00-01", "", "", ""}},
        // A later MAC with a vendor: still no name, so "?" and the vendor.
        {Finding("198.51.100.22", "", "", kVendorMac), 2, {"?-" + vendor, "198.51.100.22", macText, vendor, "", ""}},
        {Finding("198.51.100.22", "\\\\LABPC2", "OTHERGROUP"),
         2,
         {"\\\\LABPC2", "198.51.100.22", macText, vendor, "OTHERGROUP", ""}},
    };
    ScanIpEngine engine;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        const std::optional<int> row = engine.Merge(s.finding);
        EXPECT_EQ(engine.Count(), s.rows);
        if (s.columns.isEmpty()) {
            EXPECT_FALSE(row.has_value());
            continue;
        }
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(ScanIpText::ColumnTexts(engine.Host(*row)), s.columns);
    }
    // An open port makes a row of its own for an address without one, which a later
    // name completes.
    const int row = engine.AddOpenPort(inet_addr("198.51.100.23"), 80);
    engine.AddOpenPort(inet_addr("198.51.100.23"), 8080);
    EXPECT_EQ(ScanIpText::ColumnTexts(engine.Host(row)), QStringList({"?", "198.51.100.23", "", "", "", "2"}));
    engine.Merge(Finding("198.51.100.23", "web.lab"));
    EXPECT_EQ(ScanIpText::NameText(engine.Host(row)), "web.lab");
    EXPECT_EQ(ScanIpText::PortListText(engine.Host(row).ports), "80 (http); 8080 (http-proxy); ");
}

// Two hosts: one fully known with open ports, one known only by a MAC without vendor.
class ScanIpTextTest : public ::testing::Test {
  protected:
    ScanIpTextTest() {
        engine.Merge(Finding("198.51.100.21", "\\\\LABPC1", "LABGROUP", kVendorMac));
        engine.AddOpenPort(inet_addr("198.51.100.21"), 139);
        engine.Merge(Finding("198.51.100.30", "", "", kNoVendorMac));
        for (const ScanHost& h : engine.Hosts()) {
            rows.push_back(&h);
        }
    }
    ScanIpEngine engine;
    std::vector<const ScanHost*> rows;
    const QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(7, 0));
};

TEST_F(ScanIpTextTest, ReportListsEveryRowAndTcpLinesOnlyWithTcpResults) {
    const QString vendor = Vendor(kVendorMac);
    QString head;
    ReportBegin(head, "Scan Network Report", now);
    QString end;
    ReportEnd(end);
    QString body;
    body += "1/2<HR SIZE=\"1\">";
    ReportPair(body, "Host Name", "LABPC1");
    ReportPair(body, "IP Address", "198.51.100.21");
    ReportPair(body, "Mac Address", "00-0C-29-4C-41-21");
    ReportPair(body, "INC Vendor", vendor);
    ReportPair(body, "Group Name", "LABGROUP");
    QString tcp1;
    ReportPair(tcp1, "TCP port open", "1");
    ReportLine(tcp1, "TCP port open list:");
    ReportLine(tcp1, "139 (netbios-ssn); ");
    QString second = "2/2<HR SIZE=\"1\">";
    ReportPair(second, "Host Name", "?Unknown");
    ReportPair(second, "IP Address", "198.51.100.30");
    ReportPair(second, "Mac Address", "02-00-5E-10-00-01");
    ReportPair(second, "INC Vendor", "");
    ReportPair(second, "Group Name", "?Unknown");
    QString tcp2;
    ReportPair(tcp2, "TCP port open", "Not found");

    QString without;
    ScanIpText::BuildReport(without, rows, false, now);
    EXPECT_EQ(without, head + body + second + "<HR SIZE=\"1\">" + end);
    QString with;
    ScanIpText::BuildReport(with, rows, true, now);
    EXPECT_EQ(with, head + body + tcp1 + second + tcp2 + "<HR SIZE=\"1\">" + end);

    QString empty;
    ScanIpText::BuildReport(empty, {}, true, now);
    EXPECT_EQ(empty, head + end);
}

TEST_F(ScanIpTextTest, ClipboardTextHasItsExactLayoutAndIsEmptyForNoRows) {
    const QString vendor = Vendor(kVendorMac);
    EXPECT_EQ(ScanIpText::ClipboardText(rows),
              "Host Name: \tLABPC1\r\n"
              "IP Address: \t198.51.100.21 \r\n"
              "Mac Address: \t00-0C-29-4C-41-21 \r\n"
              "INC Vendor: \t" +
                  vendor +
                  "\r\n"
                  "Group Name: \tLABGROUP\r\n"
                  "\r\n"
                  "Host Name: \t?Unknown\r\n"
                  "IP Address: \t198.51.100.30 \r\n"
                  "Mac Address: \t02-00-5E-10-00-01 \r\n"
                  "INC Vendor: \t\r\n"
                  "Group Name: \t?Unknown\r\n"
                  "\r\n");
    EXPECT_EQ(ScanIpText::ClipboardText({}), "");
    EXPECT_EQ(ScanIpText::CommandLine(*rows[0]),
              "\\\\LABPC1\t198.51.100.21\t00-0C-29-4C-41-21\t" + vendor + "\tLABGROUP\t1");
}

}  // namespace
