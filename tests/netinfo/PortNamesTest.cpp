/*
 * Tests the TCP and UDP port name tables against the data file they are built from, and the
 * helpers that format a port as text. ReadDataFile parses that file on its own into the expected
 * maps, and kProtocols pairs each table's lookup and row list with its expected map and a fixed
 * row count. One test walks every port from 0 to 70000 for both protocols, and the others pin
 * hand-picked edge cases and the formatted text.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <map>

#include "PortNames.h"

namespace {

// The tables as the data file describes them, built here independently of the
// generator: the TCP rows; the UDP rows are the TCP rows minus [udp-without] plus
// [udp-with].
struct DataFile {
    std::map<uint32_t, QString> tcp;
    std::map<uint32_t, QString> udp;
};

// Blank lines and # comments are skipped, and a [ line starts a section. On reaching
// [udp-without], udp becomes a copy of the TCP rows read so far, so [tcp] must come first; each
// row in that section then removes one port. Rows of any other section are collected in udpWith
// and applied after the loop, so they are added back even if [udp-without] removed them. For
// example, TCP port 15 listed under [udp-without] has no UDP name, while 635 under [udp-with] gets
// only a UDP name.
DataFile ReadDataFile() {
    QFile file(CORVINET_PORT_NAMES_FILE);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << CORVINET_PORT_NAMES_FILE;
    DataFile data;
    std::map<uint32_t, QString> udpWith;
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            section = line;
            if (section == "[udp-without]") {
                data.udp = data.tcp;
            }
            continue;
        }
        // Fields are split on single spaces, so a name is the second field only.
        const QStringList fields = line.split(' ');
        const uint32_t port = fields[0].toUInt();
        if (section == "[tcp]") {
            data.tcp[port] = fields[1];
        } else if (section == "[udp-without]") {
            data.udp.erase(port);
        } else {
            udpWith[port] = fields[1];
        }
    }
    for (const auto& [port, name] : udpWith) {
        data.udp[port] = name;
    }
    return data;
}

// expected is a pointer to a member, so one DataFile serves both protocols. count pins the row
// total, so a change that alters the table and the file in the same way still fails here.
struct Protocol {
    const char* name;
    const char* (*lookup)(uint32_t);
    std::span<const PortName> (*rows)();
    std::map<uint32_t, QString> DataFile::*expected;
    size_t count;
};

const Protocol kProtocols[] = {
    {"TCP", GetTcpPortName, TcpPortNames, &DataFile::tcp, 1227},
    {"UDP", GetUdpPortName, UdpPortNames, &DataFile::udp, 1014},
};

}  // namespace

// 0x80000050 checks that a lookup does not cut the value down to its low 16 bits before searching.
TEST(PortNames, NamedEdgeCases) {
    struct Case {
        const char* (*lookup)(uint32_t);
        uint32_t port;
        const char* name;  // nullptr: no name
    } cases[] = {
        {GetTcpPortName, 0, nullptr},          {GetTcpPortName, 1, "tcpmux"},
        {GetTcpPortName, 4, nullptr},  // between two rows
        {GetTcpPortName, 80, "http"},          {GetTcpPortName, 81, "Vexa/hosts2-ns"},
        {GetUdpPortName, 81, "hosts2-ns"},     {GetTcpPortName, 783, "spamassassin"},
        {GetTcpPortName, 989, "ftps-data"},    {GetTcpPortName, 5060, "sip"},
        {GetUdpPortName, 5060, "sip"},         {GetUdpPortName, 15, nullptr},  // a TCP row the UDP table leaves out
        {GetTcpPortName, 635, nullptr},                                        // a row the UDP table adds
        {GetUdpPortName, 635, "mount"},        {GetUdpPortName, 31337, "BackOrifice"},
        {GetTcpPortName, 31337, "Elite"},      {GetTcpPortName, 43188, "reachout"},  // the last row
        {GetTcpPortName, 43189, nullptr},      {GetUdpPortName, 39213, "sygatefw"},
        {GetUdpPortName, 43188, nullptr},      {GetTcpPortName, 65535, nullptr},
        {GetTcpPortName, 0x80000050, nullptr},  // not a port, even though its low half is 80
        {GetUdpPortName, 0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = c.lookup(c.port);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.port << " named " << name;
        } else {
            EXPECT_STREQ(name, c.name) << c.port;
        }
    }
}

TEST(PortNames, EveryRowOfTheDataFileIsFoundAndNoPortBetweenRows) {
    const DataFile data = ReadDataFile();
    for (const Protocol& p : kProtocols) {
        const std::map<uint32_t, QString>& expected = data.*p.expected;
        EXPECT_EQ(expected.size(), p.count) << p.name;
        EXPECT_EQ(p.rows().size(), p.count) << p.name;
        // Going past 65535 up to 70000 checks that no value outside the port range ever gets a
        // name.
        for (uint32_t port = 0; port <= 70000; ++port) {
            const auto row = expected.find(port);
            const char* name = p.lookup(port);
            if (row == expected.end()) {
                EXPECT_EQ(name, nullptr) << p.name << " " << port;
            } else {
                // A null name is shown as "(none)", so a missing row fails as a mismatch instead
                // of building a QString from null.
                EXPECT_EQ(QString::fromLatin1(name ? name : "(none)"), row->second) << p.name << " " << port;
            }
        }
    }
}

// PortText gives "port (name)" when there is a name and just the number when the name is null.
TEST(PortNames, PortText) {
    struct Case {
        QString (*text)(uint32_t);
        uint32_t port;
        const char* shown;
    } cases[] = {
        {TcpPortText, 80, "80 (http)"},
        {TcpPortText, 81, "81 (Vexa/hosts2-ns)"},
        {UdpPortText, 81, "81 (hosts2-ns)"},
        {TcpPortText, 4, "4"},
        {UdpPortText, 0, "0"},
        {TcpPortText, 65535, "65535"},
        {UdpPortText, 53, "53 (domain)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text(c.port), QString(c.shown)) << c.port;
    }
    EXPECT_EQ(PortText(8080, "anything"), "8080 (anything)");
    EXPECT_EQ(PortText(8080, nullptr), "8080");
}
