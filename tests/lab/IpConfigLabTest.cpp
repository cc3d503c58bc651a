/*
 * Tests the ipconfig command, the adapter list, the Linux IP helper and the IP Config page against
 * a live lab network. Each expected value comes from an independent reading: `ip -j`, the DHCP
 * client's and dnsmasq's lease files, `/proc/net/snmp` and `ss`. The free helpers parse these
 * sources themselves, so the program's own parsers are never checked against themselves. The
 * fixture's SetUp must run before any program code, because it points the platform's IP helper at
 * one built from the lab's configuration. Some tests then swap in helpers that fail, stay silent
 * or call a scripted nmcli, for the rest of that test.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <ctime>

#include "AdapterFields.h"
#include "AdapterList.h"
#include "AddressText.h"
#include "CDlgIpConfig.h"
#include "CommandId.h"
#include "EventHub.h"
#include "FakeIcmpEcho.h"
#include "IpConfigCommand.h"
#include "IpConfigEngine.h"
#include "IpConfigText.h"
#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "NameCache.h"
#include "ProgramFolder.h"
#include "QuickProbe.h"
#include "SettingsStore.h"
#include "ToolPageTable.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The DHCP client's newest lease, read here without the program's own parser.
struct ClientLease {
    // The lease's fixed-address; empty when the file cannot be read or the block has no such line.
    QString address;
    QString server;
    // Seconds since the epoch, from timegm; stays 0 when no expire line matches.
    time_t expires = 0;
    // Seconds from dhcp-lease-time; 0 when the option is absent, because toInt of an empty capture
    // gives 0.
    int leaseTime = 0;
};

// dhclient appends a new block for each lease, so only the text from the last "lease {" onward is
// searched, and older blocks cannot supply a field. An unreadable file gives a lease with every
// field empty or zero.
ClientLease LastLease(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromLatin1(f.readAll());
    const QString block = text.mid(text.lastIndexOf("lease {"));
    ClientLease l;
    l.address = QRegularExpression("fixed-address ([0-9.]+);").match(block).captured(1);
    l.server = QRegularExpression("option dhcp-server-identifier ([0-9.]+);").match(block).captured(1);
    l.leaseTime = QRegularExpression("option dhcp-lease-time ([0-9]+);").match(block).captured(1).toInt();
    // The line has the form "expire <weekday digit> <year>/<month>/<day> <h>:<m>:<s>;". The
    // weekday is matched but not captured, so the captures run year, month, day, hour, minute,
    // second.
    auto m = QRegularExpression(R"(expire \d (\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+);)").match(block);
    if (m.hasMatch()) {
        tm t{};
        // struct tm counts years from 1900 and months from 0, hence the two offsets.
        t.tm_year = m.captured(1).toInt() - 1900;
        t.tm_mon = m.captured(2).toInt() - 1;
        t.tm_mday = m.captured(3).toInt();
        t.tm_hour = m.captured(4).toInt();
        t.tm_min = m.captured(5).toInt();
        t.tm_sec = m.captured(6).toInt();
        // timegm reads the fields as UTC, so the result does not depend on the machine's local
        // time zone.
        l.expires = timegm(&t);
    }
    return l;
}

// dnsmasq's lease file: "expiry mac address name client-id" per line; the line of `mac`.
QStringList ServerLease(const QString& path, const QString& mac) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QString& line : QString::fromLatin1(f.readAll()).split('\n')) {
        const QStringList fields = line.split(' ');
        if (fields.size() >= 3 && fields[1].compare(mac, Qt::CaseInsensitive) == 0) {
            return fields;
        }
    }
    return {};
}

QString MaskOf(int prefix) {
    // Builds a host-order mask from a prefix length. For prefix 25: 32-25=7, 1u<<7 is 128, 128-1
    // is 0x7F, and its complement 0xFFFFFF80 reads as 255.255.255.128. Prefix 0 is handled apart
    // because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = prefix == 0 ? 0 : ~((1u << (32 - prefix)) - 1);
    // FormatAddress is given network byte order here, the same order as the inet_addr values used
    // elsewhere in this file.
    const uint32_t net = htonl(mask);
    QString text;
    FormatAddress(net, text);
    return text;
}

QString DashedMac(QString colons) {
    // Turns "00:0c:29:4c:41:30" into "00-0C-29-4C-41-30", the form the program shows.
    return colons.toUpper().replace(':', '-');
}

// `ip ARGS...` in the device's namespace; the test fails when it does.
void IpOk(const QStringList& args, const QByteArray& input = {}) {
    // `input` goes to ip's standard input; the ten-thousand-route test feeds `-batch -` this way.
    QProcess ip;
    ip.start("ip", args);
    ip.write(input);
    // Closing the write channel gives ip end of input, so a batch run finishes instead of waiting
    // for more lines.
    ip.closeWriteChannel();
    // These are GoogleTest fatal assertions inside a void helper, so a failure returns from this
    // helper only and the caller goes on.
    ASSERT_TRUE(ip.waitForFinished(60000));
    ASSERT_EQ(ip.exitCode(), 0) << "ip " << args.join(' ').toStdString() << ": "
                                << ip.readAllStandardError().toStdString();
}

// The lines `ss ARGS...` prints without its heading.
qsizetype SocketCount(const QStringList& args) {
    QProcess ss;
    // -H drops the heading, -n keeps addresses numeric, -a lists every state and -4 limits the
    // output to IPv4; the caller adds -t or -u.
    ss.start("ss", QStringList{"-H", "-n", "-a", "-4"} + args);
    if (!ss.waitForFinished(10000)) {
        // A run that does not finish within 10 s gives -1.
        return -1;
    }
    return QString::fromLatin1(ss.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
}

// The kernel's counters, read here without the program's own parser: "Group.Name" -> value.
std::map<QString, qint64> KernelCounters() {
    // The file holds pairs of lines per group: a line of names, then a line of values, both
    // starting with a label such as "Ip:". The pair is read in lockstep and the label's colon is
    // chopped, giving keys like "Ip.Forwarding". An unreadable file gives an empty map.
    QFile f("/proc/net/snmp");
    std::map<QString, qint64> counters;
    if (!f.open(QIODevice::ReadOnly)) {
        return counters;
    }
    const QStringList lines = QString::fromLatin1(f.readAll()).split('\n');
    // i + 1 < size stops before a lone last line, such as the empty string left after the final
    // newline.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const QStringList names = lines[i].split(' ', Qt::SkipEmptyParts);
        const QStringList values = lines[i + 1].split(' ', Qt::SkipEmptyParts);
        // k starts at 1 to skip the group label, and stops at the shorter of the two lines.
        for (qsizetype k = 1; k < names.size() && k < values.size(); ++k) {
            counters[names[0].chopped(1) + "." + names[k]] = values[k].toLongLong();
        }
    }
    return counters;
}

// The report's paragraphs as "label: value" texts, headings and markup left out.
QStringList Paragraphs(QString html) {
    // Headings are removed first, so their text never becomes a "label: value" paragraph; the lazy
    // .*? ends each match at its own closing tag.
    html.remove(QRegularExpression("<H[3-6][^>]*>.*?</H[3-6]>"));
    QStringList lines;
    // Each piece up to "</P>" loses every remaining tag and every non-breaking space entity.
    // Pieces that end up empty are dropped.
    for (QString p : html.split("</P>")) {
        p.remove(QRegularExpression("<[^>]*>"));
        p = p.replace("&nbsp;", "").trimmed();
        if (!p.isEmpty()) {
            lines.append(p);
        }
    }
    return lines;
}

// The entries of a report table: every "<entry>: k of N" paragraph starts one, whose
// lines map label to value; the next table's first entry ends them.
std::vector<std::map<QString, QString>> Entries(const QStringList& paragraphs, const QString& entry) {
    // A paragraph like "Route Entry: 1 of 12" opens a new map, and the "label: value" paragraphs
    // after it fill that map. Paragraphs before the first opening one are ignored. Once an entry
    // is open, any paragraph containing " Entry: " for a different table ends the scan, so another
    // table's rows never mix in.
    std::vector<std::map<QString, QString>> entries;
    for (const QString& p : paragraphs) {
        if (!entries.empty() && p.contains(" Entry: ") && !p.startsWith(entry + ": ")) {
            break;
        }
        if (p.startsWith(entry + ": ")) {
            entries.emplace_back();
        } else if (!entries.empty()) {
            const qsizetype colon = p.indexOf(": ");
            // The label is the text before the first ": ", the value everything after it.
            entries.back()[p.left(colon)] = p.mid(colon + 2);
        }
    }
    return entries;
}

// The ifindex of every link by name, from `ip -j link`.
std::map<QString, qint64> LinkIndexes() {
    // Maps each link name to its ifindex, so that routes and neighbours, which name their device,
    // can be compared with the report's hexadecimal interface index.
    std::map<QString, qint64> indexes;
    for (const QJsonValue& link : LabEnvironment::Ip({"link", "show"})) {
        indexes[link["ifname"].toString()] = link["ifindex"].toInteger();
    }
    return indexes;
}

// Each test either finds the lab or is skipped. When it runs, every test uses a fresh
// LinuxIpHelper built from the lab's configuration.
class IpConfigLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        // The fixture owns this helper, so the platform's pointer stays valid for the whole test.
        // Tests that point it at a local helper leave a pointer that outlives that helper, and the
        // next SetUp replaces it.
        helper = std::make_unique<LinuxIpHelper>(lab.IpHelperConfig());
        Platform::Current().ipHelper = helper.get();
    }

    // Runs the command in-process with string-backed streams and returns its exit status; the
    // tests expect 0 on success and 1 on failure.
    int Command(const QStringList& args, QString* output = nullptr, QString* errors = nullptr) {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int status = RunIpConfigCommand(args, o, e);
        // QTextStream buffers its writes, so both streams are flushed before the strings are
        // copied out.
        o.flush();
        e.flush();
        if (output) {
            *output = out;
        }
        if (errors) {
            *errors = err;
        }
        return status;
    }

    // Runs --json and returns the first adapter with that name. EXPECT and ADD_FAILURE are used
    // instead of ASSERT so the test goes on; a missing adapter records a failure and yields an
    // empty object, whose fields read as empty.
    QJsonObject ShownAdapter(const QString& name) {
        QString out;
        EXPECT_EQ(Command({"--json"}, &out), 0);
        for (const QJsonValue& v : QJsonDocument::fromJson(out.toUtf8()).array()) {
            if (v["name"].toString() == name) {
                return v.toObject();
            }
        }
        ADD_FAILURE() << "ipconfig does not show " << name.toStdString();
        return {};
    }

    // Waits until dnsmasq has written its lease file the way `want` expects.
    bool WaitForServerLease(bool want, const QString& mac) {
        for (int i = 0; i < 200; ++i) {
            if (ServerLease(lab.File("dnsmasq.leases"), mac).isEmpty() != want) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    // Writes the report into the lab's folder and reads it back. A failed command or open is
    // recorded, and the text returned may then be empty.
    QString Report() {
        const QString path = lab.File("IPReport.html");
        EXPECT_EQ(Command({"--report", path}), 0);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }

    LabEnvironment lab;
    // Its icmp member is the FakeIcmpEcho that the name-resolution test primes and inspects.
    LabPlatform platform;
    std::unique_ptr<LinuxIpHelper> helper;
};

}  // namespace

// Compares each --json entry with `ip -j addr show` by position, so the program must list adapters
// in the kernel's order, with loopback left out.
TEST_F(IpConfigLab, ShowsWhatIpAndTheDhcpClientReport) {
    QString out;
    ASSERT_EQ(Command({"--json"}, &out), 0);
    const QJsonArray shown = QJsonDocument::fromJson(out.toUtf8()).array();

    // Every adapter but loopback, in the kernel's order, with its addresses and masks.
    QJsonArray expected;
    for (const QJsonValue& link : LabEnvironment::Ip({"addr", "show"})) {
        if (link["ifname"].toString() != "lo") {
            expected.append(link);
        }
    }
    // Asserting equal sizes keeps the positional loop below within both arrays.
    ASSERT_EQ(shown.size(), expected.size());
    const QJsonArray links = LabEnvironment::Ip({"link", "show"});
    const QJsonArray defaults = LabEnvironment::Ip({"route", "show", "default"});
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QJsonObject s = shown[i].toObject();
        const QJsonObject ip = expected[i].toObject();
        const QString name = ip["ifname"].toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(s["name"].toString(), name);
        EXPECT_EQ(s["index"].toInteger(), ip["ifindex"].toInteger());
        EXPECT_EQ(s["mac"].toString(), DashedMac(ip["address"].toString()));
        for (const QJsonValue& l : links) {
            if (l["ifname"].toString() == name) {
                // A link without an alias gives an empty string here, and the program must then
                // show an empty display name as well.
                EXPECT_EQ(s["displayName"].toString(), l["ifalias"].toString());
            }
        }
        QJsonArray addresses;
        for (const QJsonValue& a : ip["addr_info"].toArray()) {
            // Only IPv4 ("inet") addresses are expected, each with the dotted mask derived from
            // its prefix length.
            if (a["family"].toString() == "inet") {
                addresses.append(
                    QJsonObject{{"address", a["local"].toString()}, {"mask", MaskOf(a["prefixlen"].toInt())}});
            }
        }
        EXPECT_EQ(s["addresses"].toArray(), addresses);
        // The subnet mask shown is the first address's mask, or empty when the adapter has no IPv4
        // address.
        EXPECT_EQ(s["subnetMask"].toString(),
                  addresses.isEmpty() ? QString() : addresses[0].toObject()["mask"].toString());
        QStringList gateways;
        // Gateways are the default routes that leave through this adapter and name a gateway.
        for (const QJsonValue& r : defaults) {
            if (r["dev"].toString() == name && r["gateway"].isString()) {
                gateways.append(r["gateway"].toString());
            }
        }
        EXPECT_EQ(s["gateways"].toArray(), QJsonArray::fromStringList(gateways));
    }

    // lab0 got its address from dnsmasq: the client's lease and the server's agree.
    const QJsonObject lab0 = ShownAdapter("lab0");
    const ClientLease lease = LastLease(lab.File("dhclient.leases"));
    ASSERT_FALSE(lease.address.isEmpty());
    EXPECT_EQ(lab0["addresses"][0]["address"].toString(), lease.address);
    const QStringList served = ServerLease(lab.File("dnsmasq.leases"), "00:0c:29:4c:41:30");
    ASSERT_EQ(served.value(2), lease.address);
    // dnsmasq's expiry in field 0 and the client's expiry may differ by up to 5 s.
    EXPECT_NEAR(double(served[0].toLongLong()), double(lease.expires), 5.0);
    EXPECT_EQ(lab0["vendor"].toString(), "Vmware");
    EXPECT_EQ(lab0["displayName"].toString(), "Lab DHCP adapter");
    EXPECT_TRUE(lab0["dhcpEnabled"].toBool());
    EXPECT_EQ(lab0["dhcp"].toString(), lease.server);
    EXPECT_EQ(lease.server, "198.51.100.1");
    EXPECT_EQ(lab0["leaseExpiresTime"].toInteger(), qint64(lease.expires));
    // The obtained time is derived, not recorded: with a lease time of 1200, it lies 1200 s before
    // the expiry.
    EXPECT_EQ(lab0["leaseObtainedTime"].toInteger(), qint64(lease.expires - lease.leaseTime));
    EXPECT_EQ(lab0["leaseExpires"].toString(), LeaseTimeText(lease.expires));
    EXPECT_EQ(lab0["leaseObtained"].toString(), LeaseTimeText(lease.expires - lease.leaseTime));
    EXPECT_EQ(lab0["gateways"].toArray(), QJsonArray({"198.51.100.1"}));
    EXPECT_EQ(lab0["dns"].toArray(), QJsonArray({"198.51.100.53"}));  // from the lease
    // Two WINS entries are always shown, and "None" fills the one the lease does not give.
    EXPECT_EQ(lab0["wins"].toArray(), QJsonArray({"198.51.100.3", "None"}));

    // lab1 is configured by hand: no DHCP, DNS from the (lab's) resolv.conf.
    const QJsonObject lab1 = ShownAdapter("lab1");
    EXPECT_EQ(lab1["vendor"].toString(), "Hewlett Packard");
    EXPECT_EQ(lab1["dhcp"].toString(), "Not Enabled");
    EXPECT_EQ(lab1["leaseExpires"].toString(), "");
    EXPECT_EQ(lab1["wins"].toArray(), QJsonArray({"None", "None"}));
    EXPECT_EQ(lab1["dns"].toArray(), QJsonArray({"203.0.113.53"}));
    EXPECT_EQ(lab1["gateways"].toArray(), QJsonArray());  // a route, but no default route

    // The text form shows the same fields as the page.
    ASSERT_EQ(Command({}, &out), 0);
    EXPECT_TRUE(out.contains("lab0-Lab DHCP adapter\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("  NIC vendor:      Vmware\n")) << out.toStdString();
    // lab1's two addresses share a /25 mask; the second address continues on an indented line of
    // its own.
    EXPECT_TRUE(
        out.contains("  IP address:      203.0.113.10 / 255.255.255.128\n"
                     "                   203.0.113.11 / 255.255.255.128\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("  DHCP:            198.51.100.1\n")) << out.toStdString();
    // The "Not Enabled" line is lab1's, while the line above is lab0's.
    EXPECT_TRUE(out.contains("  DHCP:            Not Enabled\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("  Lease Expires:   " + LeaseTimeText(lease.expires) + "\n")) << out.toStdString();
}

TEST_F(IpConfigLab, ReleaseThenRenewDropsAndRegainsTheLease) {
    const QString mac = "00:0c:29:4c:41:30";
    ASSERT_FALSE(ServerLease(lab.File("dnsmasq.leases"), mac).isEmpty());

    QString out, err;
    // After a release, `ip` must show lab0 without any IPv4 address; the loop covers the single
    // link that the query returns.
    ASSERT_EQ(Command({"--release", "lab0"}, &out, &err), 0) << err.toStdString();
    for (const QJsonValue& link : LabEnvironment::Ip({"-4", "addr", "show", "dev", "lab0"})) {
        EXPECT_TRUE(link["addr_info"].toArray().isEmpty());
    }
    EXPECT_TRUE(WaitForServerLease(false, mac)) << "dnsmasq still holds the lease";
    QJsonObject lab0 = ShownAdapter("lab0");
    EXPECT_EQ(lab0["addresses"].toArray(), QJsonArray());
    // Without a lease, the DHCP field falls back to "Not Enabled".
    EXPECT_EQ(lab0["dhcp"].toString(), "Not Enabled");

    ASSERT_EQ(Command({"--renew", "lab0"}, &out, &err), 0) << err.toStdString();
    // The client's lease file is read as soon as the command returns; only dnsmasq's side is
    // waited for.
    const ClientLease lease = LastLease(lab.File("dhclient.leases"));
    ASSERT_TRUE(WaitForServerLease(true, mac)) << "dnsmasq gave no new lease";
    EXPECT_EQ(ServerLease(lab.File("dnsmasq.leases"), mac).value(2), lease.address);
    lab0 = ShownAdapter("lab0");
    ASSERT_FALSE(lab0["addresses"].toArray().isEmpty());
    EXPECT_EQ(lab0["addresses"][0]["address"].toString(), lease.address);
    EXPECT_EQ(lab0["dhcp"].toString(), "198.51.100.1");
    EXPECT_EQ(lab0["leaseExpiresTime"].toInteger(), qint64(lease.expires));
    EXPECT_EQ(lab0["gateways"].toArray(), QJsonArray({"198.51.100.1"}));
}

TEST_F(IpConfigLab, RefusesUnknownAdaptersAndReportsClientFailures) {
    QString out, err;
    // An unknown name is refused with exit status 1 and a message naming the adapter.
    EXPECT_EQ(Command({"--release", "nosuch0"}, &out, &err), 1);
    EXPECT_TRUE(err.contains("no adapter named 'nosuch0'")) << err.toStdString();
    EXPECT_EQ(Command({"--renew", "lo"}, &out, &err), 1);  // loopback is no adapter of the list

    // The DHCP client itself fails: the command says so and exits 1.
    LinuxIpHelper::Config failing = lab.IpHelperConfig();
    // /bin/false exits non-zero, and the command reports that failure with the message checked
    // below.
    failing.dhcpProgram = "/bin/false";
    LinuxIpHelper failingHelper(failing);
    // From here on, the command uses these local helpers instead of the fixture's.
    Platform::Current().ipHelper = &failingHelper;
    EXPECT_EQ(Command({"--renew", "lab0"}, &out, &err), 1);
    EXPECT_TRUE(err.contains("renew of lab0 failed: A device attached to the system is not functioning."))
        << err.toStdString();
    // A DHCP program that does not exist gives a different message from one that runs and fails.
    failing.dhcpProgram = "/nonexistent/dhclient";
    LinuxIpHelper missingHelper(failing);
    Platform::Current().ipHelper = &missingHelper;
    EXPECT_EQ(Command({"--release", "lab0"}, &out, &err), 1);
    EXPECT_TRUE(err.contains("The system cannot find the file specified.")) << err.toStdString();
    // Nothing was given back.
    EXPECT_FALSE(ServerLease(lab.File("dnsmasq.leases"), "00:0c:29:4c:41:30").isEmpty());
}

TEST_F(IpConfigLab, StateOfNetworkManagerNetworkdAndResolvedIsRead) {
    uint32_t index = 0;
    // A false result means no error, and `index` then holds lab1's ifindex. The state files
    // written below are named after that index.
    ASSERT_FALSE(helper->GetAdapterIndex("lab1", index));
    const QString id = QString::number(index);
    // Parent folders are created first, since the lab does not create them in advance. An ASSERT
    // in this lambda returns from the lambda only, and the file is closed when `f` goes out of
    // scope.
    auto write = [&](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    AdapterList list;
    Error error;
    QString text;
    QStringList dns;
    bool enabled = false, active = false;

    // NetworkManager's lease for lab1's address.
    write(lab.File("nm/") + id,
          "[device]\nmanaged=true\n\n[dhcp4]\ndhcp_lease_time=1200\ndhcp_server_identifier=203.0.113.1\n"
          "expiry=1797073200\nip_address=203.0.113.10\nnetbios_name_servers=203.0.113.3 203.0.113.4\n");
    // AdapterList reads the state files only on Refresh, so each file written must be followed by
    // a Refresh.
    ASSERT_TRUE(list.Refresh(error));
    const AdapterInfo* lab1 = list.FindAdapterByName("lab1");
    ASSERT_TRUE(DhcpServer(lab1, text));
    EXPECT_EQ(text, "203.0.113.1");
    EXPECT_EQ(lab1->leaseExpires, 1797073200);
    // The obtained time is the expiry minus dhcp_lease_time, here 1200 s earlier.
    EXPECT_EQ(lab1->leaseObtained, 1797073200 - 1200);
    ASSERT_TRUE(SecondaryWins(lab1, text));
    // The secondary WINS server is the second entry of netbios_name_servers.
    EXPECT_EQ(text, "203.0.113.4");

    // A NetworkManager lease for an address the link does not have is not this link's.
    write(lab.File("nm/") + id, "[dhcp4]\nip_address=203.0.113.99\ndhcp_server_identifier=203.0.113.1\n");
    ASSERT_TRUE(list.Refresh(error));
    EXPECT_FALSE(DhcpServer(list.FindAdapterByName("lab1"), text));
    // Removed so that the networkd files below are the only lease source for lab1.
    QFile::remove(lab.File("nm/") + id);

    // networkd: its lease, and its per-link DNS before resolv.conf.
    write(lab.File("networkd/leases/") + id, "ADDRESS=203.0.113.10\nSERVER_ADDRESS=203.0.113.2\nLIFETIME=900\n");
    write(lab.File("networkd/links/") + id,
          "ADMIN_STATE=configured\nNETWORK_FILE=/etc/systemd/network/lab1.network\nDNS=203.0.113.54\n");
    ASSERT_TRUE(list.Refresh(error));
    lab1 = list.FindAdapterByName("lab1");
    ASSERT_TRUE(DhcpServer(lab1, text));
    EXPECT_EQ(text, "203.0.113.2");
    // networkd gives a LIFETIME of 900, so expiry minus obtained is 900.
    EXPECT_EQ(lab1->leaseExpires - lab1->leaseObtained, 900);
    ASSERT_TRUE(DnsServers(lab1, dns, enabled, active));
    EXPECT_EQ(dns, QStringList({"203.0.113.54"}));
    // networkd cannot give a lease back without taking the link down: refused, not faked.
    EXPECT_FALSE(ReleaseAddress(lab1, &error));
    EXPECT_TRUE(error.Is(IpHelper::kErrorNotSupported));

    // systemd-resolved's servers for the link come first.
    write(lab.File("resolved/") + id, "SERVERS=203.0.113.55#dns.lab 203.0.113.56\n");
    // No Refresh is done before this call, yet the result changes, so DnsServers reads resolved's
    // file when it is called. The "#dns.lab" server name is dropped from the first entry.
    dns.clear();
    ASSERT_TRUE(DnsServers(lab1, dns, enabled, active));
    EXPECT_EQ(dns, QStringList({"203.0.113.55", "203.0.113.56"}));
}

// NetworkManager, faked: a script that writes down each call's arguments (each in
// brackets, a call a line) and fails a sub-command while a file "fail-SUBCOMMAND" lies
// beside it. lab0 holds its lease from the lab's DHCP server, and NetworkManager's state
// file names it; lab1 has fixed addresses only.
TEST_F(IpConfigLab, UnderNetworkManagerTheLeaseGoesAloneOrOnlyByADisconnect) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString calls = dir.filePath("calls");
    const QString nmcli = dir.filePath("nmcli");
    {
        QFile script(nmcli);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // For each argument the script appends "[arg]", then a newline per call. It exits 10 when
        // a file "fail-<second argument>" exists beside it; the second argument is the
        // sub-command, since the calls read "device <sub-command> ...".
        script.write(QString("#!/bin/sh\n"
                             "for a in \"$@\"; do printf '[%s]' \"$a\"; done >>'%1'\n"
                             "echo >>'%1'\n"
                             "[ ! -e '%2/fail-'\"$2\" ] || exit 10\n")
                         .arg(calls, dir.path())
                         .toUtf8());
        // The script must be executable by its owner, or the helper could not run it as nmcli.
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Reads the recorded calls and deletes the file, so each case sees only its own calls. A
    // missing file gives an empty list.
    auto takeCalls = [&] {
        QFile f(calls);
        const QStringList lines = f.open(QIODevice::ReadOnly)
                                      ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                      : QStringList();
        f.remove();
        return lines;
    };
    LinuxIpHelper::Config config = lab.IpHelperConfig();
    config.nmcli = nmcli.toStdString();
    // This helper is called directly and is not installed on the platform.
    LinuxIpHelper nm(config);
    uint32_t lab0 = 0, lab1 = 0;
    ASSERT_FALSE(nm.GetAdapterIndex("lab0", lab0));
    ASSERT_FALSE(nm.GetAdapterIndex("lab1", lab1));
    const ClientLease lease = LastLease(lab.File("dhclient.leases"));
    ASSERT_FALSE(lease.address.isEmpty());
    QDir().mkpath(lab.File("nm"));
    auto writeState = [&](uint32_t index, const QString& text) {
        QFile f(lab.File("nm/") + QString::number(index));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    // The state file names the address of lab0's actual lease, so the helper treats lab0 as
    // holding a NetworkManager DHCP lease.
    writeState(lab0, "[device]\nmanaged=true\n\n[dhcp4]\nip_address=" + lease.address +
                         "\ndhcp_server_identifier=198.51.100.1\ndhcp_lease_time=1200\n");
    // The lab speaks IPv4 only; lab0 takes IPv6 addresses for this case (its link-local
    // one comes by itself).
    QProcess sysctl;
    // Enabling IPv6 makes the kernel add a link-local address on its own. The cases below then
    // show that this address alone does not block a lease-only release.
    sysctl.start("sysctl", {"-qw", "net.ipv6.conf.lab0.disable_ipv6=0"});
    ASSERT_TRUE(sysctl.waitForFinished(10000) && sysctl.exitCode() == 0);
    // The link-local address appears some time after the sysctl, so the cases wait up to 20 s for
    // it.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QJsonArray links = LabEnvironment::Ip({"-6", "addr", "show", "dev", "lab0", "scope", "link"});
            return !links.isEmpty() && !links[0]["addr_info"].toArray().isEmpty();
        },
        20000));

    const QString modify = "[device][modify][lab0][ipv4.method][disabled]";
    const QString reapply = "[device][reapply][lab0]";
    const QString connect = "[device][connect][lab0]";
    // The error expected when a release or renew would also touch addresses that are not from the
    // lease.
    const Error whole = Error::Documented(IpHelper::kErrorWholeAdapter);
    struct Case {
        const char* what;
        QStringList address;  // beside the lease, for the case: address, then `ip addr add` flags
        bool renew;
        // When set, a fail-reapply file makes the scripted reapply exit 10.
        bool reapplyFails;
        Error error;
        QStringList calls;
    };
    // Only the lease gives "modify ipv4.method disabled", and a renew gives "reapply", followed by
    // "connect" when reapply fails. An IPv6 address with finite lifetimes is treated like the
    // lease. A permanent IPv6 or extra IPv4 address yields the whole-adapter error with no nmcli
    // call at all.
    const Case cases[] = {
        {"the lease alone", {}, false, false, Error(), {modify}},
        {"a renew applies the profile again", {}, true, false, Error(), {reapply}},
        {"a device not active is connected", {}, true, true, Error(), {reapply, connect}},
        {"IPv6 with a lifetime stays",
         {"2001:db8::20/64", "valid_lft", "3600", "preferred_lft", "3600", "nodad"},
         false,
         false,
         Error(),
         {modify}},
        {"a fixed IPv6 address", {"2001:db8::21/64", "nodad"}, false, false, whole, {}},
        {"a fixed IPv6 address, renew", {"2001:db8::21/64", "nodad"}, true, false, whole, {}},
        {"a fixed IPv4 address beside the lease", {"198.51.100.57/32"}, false, false, whole, {}},
        {"a fixed IPv4 address beside the lease, renew", {"198.51.100.57/32"}, true, false, whole, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.address.isEmpty()) {
            // The first element is the address and the rest are `ip addr add` flags; nodad skips
            // duplicate address detection, so the address is usable at once.
            IpOk(QStringList{"addr", "add", c.address[0], "dev", "lab0"} + c.address.mid(1));
        }
        QFile fail(dir.filePath("fail-reapply"));
        if (c.reapplyFails) {
            ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
            fail.close();
        }
        EXPECT_EQ(c.renew ? nm.RenewAddress(lab0, "lab0") : nm.ReleaseAddress(lab0, "lab0"), c.error);
        EXPECT_EQ(takeCalls(), c.calls);
        // Removing the file is harmless when it was never created, and it keeps a reapply failure
        // from leaking into the next case.
        fail.remove();
        if (!c.address.isEmpty()) {
            // Each case ends with only the lease and the link-local address on lab0.
            IpOk({"addr", "del", c.address[0], "dev", "lab0"});
        }
    }

    // The way left, once the user agreed: a disconnect, and a connect for a renew.
    IpOk({"addr", "add", "2001:db8::21/64", "dev", "lab0", "nodad"});
    // A plain disconnect is a single call; with true it is followed by a connect, the renew path
    // once the user has agreed to lose the whole adapter.
    EXPECT_EQ(nm.DisconnectAdapter(lab0, "lab0", false), Error());
    EXPECT_EQ(takeCalls(), QStringList{"[device][disconnect][lab0]"});
    EXPECT_EQ(nm.DisconnectAdapter(lab0, "lab0", true), Error());
    EXPECT_EQ(takeCalls(), QStringList({"[device][disconnect][lab0]", connect}));
    // An index and name that do not belong to the same link are refused as an invalid parameter.
    EXPECT_EQ(nm.DisconnectAdapter(lab1, "lab0", false), Error::Documented(IpHelper::kErrorInvalidParameter));
    IpOk({"addr", "del", "2001:db8::21/64", "dev", "lab0"});

    // lab1, managed with fixed addresses only, has no lease to touch; a link that the
    // manager does not manage has no disconnect of ours.
    writeState(lab1, "[device]\nmanaged=true\n");
    // Managed, but without a dhcp4 section, there is no lease, so both operations are reported as
    // not supported.
    EXPECT_EQ(nm.ReleaseAddress(lab1, "lab1"), Error::Documented(IpHelper::kErrorNotSupported));
    EXPECT_EQ(nm.RenewAddress(lab1, "lab1"), Error::Documented(IpHelper::kErrorNotSupported));
    QFile::remove(lab.File("nm/") + QString::number(lab1));
    // Without a state file the link counts as unmanaged, and the disconnect is refused.
    EXPECT_EQ(nm.DisconnectAdapter(lab1, "lab1", false), Error::Documented(IpHelper::kErrorNotSupported));
    // None of the refusals above ran the script.
    EXPECT_EQ(takeCalls(), QStringList());
    QFile::remove(lab.File("nm/") + QString::number(lab0));
}

TEST_F(IpConfigLab, NamesResolveFromTheLabOnly) {
    // The lab's hosts file maps this machine's name to lab1's address.
    EXPECT_EQ(LocalAddress(), inet_addr("203.0.113.10"));
    QString text, name;
    // With a name pointer, FormatAddress also gives the reverse name, which the lab resolves to
    // host1.lab.
    ASSERT_TRUE(FormatAddress(inet_addr("198.51.100.20"), text, &name));
    EXPECT_EQ(text, "198.51.100.20");
    EXPECT_EQ(name, "host1.lab");

    FakeIcmpEcho& icmp = platform.icmp;
    IcmpEcho::Reply reply;
    reply.status = IcmpEcho::kSuccess;
    reply.roundTripMs = 2;
    // A single successful reply with a 2 ms round trip; QuickProbe returns that round trip.
    icmp.replies = {reply};
    // Clearing the cache forces a real lookup of host1.lab, after which the resolved address is
    // expected in the cache.
    NameCache::Shared().Clear();
    EXPECT_EQ(QuickProbe("host1.lab", 500, true), 2);
    ASSERT_EQ(icmp.requests.size(), 1u);
    EXPECT_EQ(icmp.requests[0].destination, inet_addr("198.51.100.20"));
    EXPECT_EQ(NameCache::Shared().Find("host1.lab"), inet_addr("198.51.100.20"));
    // An unknown name gives -2 and sends no echo request.
    EXPECT_EQ(QuickProbe("nosuchhost.lab", 500, true), -2);  // the lab's resolver has no such name
    // Cleared again so the cached name does not reach later tests.
    NameCache::Shared().Clear();
}

TEST_F(IpConfigLab, ReportListsTheMainTableTheNeighboursAndTheKernelsCounters) {
    // Routes of several origins and neighbours in every settable state, all in the lab.
    const char* const origins[] = {"rip", "ospf", "bgp", "redirect"};
    for (int i = 0; i < 4; ++i) {
        IpOk({"route", "add", QString("198.51.100.%1/32").arg(50 + i), "via", "203.0.113.1", "proto", origins[i]});
    }
    // A /31 static route on lab1 without a gateway, which the report must show as local.
    IpOk({"route", "add", "198.51.100.54/31", "dev", "lab1", "proto", "static"});
    // Permanent, stale and noarp neighbours on lab0 cover both the static and the dynamic type.
    IpOk({"neigh", "add", "198.51.100.55", "lladdr", "00:0c:29:4c:41:55", "dev", "lab0", "nud", "permanent"});
    IpOk({"neigh", "add", "198.51.100.56", "lladdr", "00:0c:29:4c:41:56", "dev", "lab0", "nud", "stale"});
    IpOk({"neigh", "add", "198.51.100.57", "lladdr", "00:0c:29:4c:41:57", "dev", "lab0", "nud", "noarp"});

    // Counters are read just before and just after the report, and each reported value must lie
    // between the two readings.
    const std::map<QString, qint64> before = KernelCounters();
    const QString html = Report();
    const std::map<QString, qint64> after = KernelCounters();
    const QStringList paragraphs = Paragraphs(html);

    // Routes: exactly those of `ip -j route` (the main table), each with its type and,
    // where the origin names one, its protocol.
    const std::map<QString, qint64> indexes = LinkIndexes();
    // Origins missing from this map get "?", which is resolved against the report below.
    const std::map<QString, QString> protocols = {{"kernel", "local"},
                                                  {"boot", "static route"},
                                                  {"static", "static route"},
                                                  {"redirect", "ICMP redirect"},
                                                  {"rip", "Berkeley RIP or RIP-II"},
                                                  {"ospf", "Open Shortest Path First"},
                                                  {"bgp", "Border Gateway Protocol"}};
    QStringList expected;
    for (const QJsonValue& r : LabEnvironment::Ip({"-4", "route", "show", "table", "main"})) {
        QString destination = r["dst"].toString();
        destination = destination == "default" ? "0.0.0.0/0" : destination;
        const QString address = destination.section('/', 0, 0);
        const int prefix = destination.contains('/') ? destination.section('/', 1).toInt() : 32;
        const QString gateway = r["gateway"].isString() ? r["gateway"].toString() : "0.0.0.0";
        const QString protocol =
            protocols.count(r["protocol"].toString()) != 0 ? protocols.at(r["protocol"].toString()) : QString("?");
        // Builds one comparable line per route; the index is written in hexadecimal, and the whole
        // line is upper-cased, so case differences between the two sources do not count.
        expected.append(QString("%1/%2 via %3 if 0x%4 %5 %6")
                            .arg(address, MaskOf(prefix), gateway)
                            .arg(indexes.at(r["dev"].toString()), 0, 16)
                            .arg(r["gateway"].isString() ? "Remote" : "local", protocol)
                            .toUpper());
    }
    QStringList reported;
    const auto routes = Entries(paragraphs, "Route Entry");
    for (const auto& e : routes) {
        // A missing route type or protocol becomes "-", so the line still has the same fields.
        const QString protocol = e.count("Protocol generated route") ? e.at("Protocol generated route") : "-";
        reported.append(QString("%1/%2 via %3 if %4 %5 %6")
                            .arg(e.at("Network Destination"), e.at("Netmask"), e.at("Gateway"), e.at("Interface index"),
                                 e.count("Route type") ? e.at("Route type") : "-", protocol)
                            .toUpper());
    }
    // An origin without an entry of its own ("?") may map to whichever entry is nearest.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i].endsWith(" ?") && i < reported.size()) {
            expected[i] = expected[i].chopped(1) + reported[i].section(' ', 6);
        }
    }
    // Both lists are sorted before the comparison, so the order of the report does not matter.
    expected.sort();
    reported.sort();
    EXPECT_EQ(reported, expected);
    EXPECT_GE(routes.size(), 7u);

    // Neighbours: those of `ip -j neigh` (all states), each with its type.
    auto typeOf = [](const QJsonArray& states) {
        const QString s = states.isEmpty() ? QString() : states[0].toString();
        if (s == "PERMANENT" || s == "NOARP") {
            return "static";
        }
        if (s == "REACHABLE" || s == "STALE" || s == "DELAY" || s == "PROBE") {
            return "dynamic";
        }
        return s == "INCOMPLETE" || s == "FAILED" ? "invalid" : "other";
    };
    expected.clear();
    for (const QJsonValue& n : LabEnvironment::Ip({"-4", "neigh", "show", "nud", "all"})) {
        // A neighbour without a link-layer address is expected with an all-zero MAC.
        const QString mac = n["lladdr"].isString() ? DashedMac(n["lladdr"].toString()) : "00-00-00-00-00-00";
        expected.append(QString("%1 if 0x%2 %3 %4")
                            .arg(n["dst"].toString())
                            .arg(indexes.at(n["dev"].toString()), 0, 16)
                            .arg(mac, typeOf(n["state"].toArray()))
                            .toUpper());
    }
    reported.clear();
    for (const auto& e : Entries(paragraphs, "ARP Cache Entry")) {
        reported.append(
            QString("%1 if %2 %3 %4").arg(e.at("IP"), e.at("Index"), e.at("MAC Address"), e.at("Type")).toUpper());
    }
    expected.sort();
    reported.sort();
    EXPECT_EQ(reported, expected);
    // The permanent neighbour added above must be listed as STATIC on lab0's index.
    EXPECT_TRUE(reported.contains("198.51.100.55 IF 0X" + QString::number(indexes.at("lab0"), 16).toUpper() +
                                  " 00-0C-29-4C-41-55 STATIC"));

    // Counters: each between the kernel's values read just before and just after (a
    // broadcast from the lab's hosts may arrive meanwhile); the report's own reading goes
    // through netlink and moves none of them.
    const std::map<QString, QString> lines = {
        {"Default time-to-live", "Ip.DefaultTTL"},
        {"Datagrams received", "Ip.InReceives"},
        {"Received header errors", "Ip.InHdrErrors"},
        {"Received address errors", "Ip.InAddrErrors"},
        {"Datagrams forwarded", "Ip.ForwDatagrams"},
        {"Datagrams with unknown protocol", "Ip.InUnknownProtos"},
        {"Received datagrams discarded", "Ip.InDiscards"},
        {"Received datagrams delivered", "Ip.InDelivers"},
        {"Outgoing datagrams requested", "Ip.OutRequests"},
        {"Sent datagrams discarded", "Ip.OutDiscards"},
        {"Datagrams no route", "Ip.OutNoRoutes"},
        {"Fragmented datagrams arrive time-out", "Ip.ReasmTimeout"},
        {"Datagrams requiring reassembly", "Ip.ReasmReqds"},
        {"Datagrams successfully reassembled", "Ip.ReasmOKs"},
        {"Datagrams reassembled fail", "Ip.ReasmFails"},
        {"Datagrams  successfully fragmented", "Ip.FragOKs"},
        {"No-fragment Datagrams failed", "Ip.FragFails"},
        {"Fragments created", "Ip.FragCreates"},
        {"Minimum time-out", "Tcp.RtoMin"},
        {"Maximum time-out", "Tcp.RtoMax"},
        {"Maximum connections", "Tcp.MaxConn"},
        {"Active opens", "Tcp.ActiveOpens"},
        {"Passive opens", "Tcp.PassiveOpens"},
        {"Failed connection attempts", "Tcp.AttemptFails"},
        {"Established connections reset", "Tcp.EstabResets"},
        {"Established connections", "Tcp.CurrEstab"},
        {"Segments received", "Tcp.InSegs"},
        {"Segment sent", "Tcp.OutSegs"},
        {"Segments retransmitted", "Tcp.RetransSegs"},
        {"Incoming errors", "Tcp.InErrs"},
        {"Outgoing resets", "Tcp.OutRsts"},
        {"Received datagrams", "Udp.InDatagrams"},
        {"Datagrams no port", "Udp.NoPorts"},
        {"Error datagrams received", "Udp.InErrors"},
        {"Datagrams transmitted", "Udp.OutDatagrams"},
    };
    // The first paragraph with a given label wins, so later table entries that reuse a label
    // cannot override the summary value.
    std::map<QString, QString> shown;
    for (const QString& p : paragraphs) {
        const qsizetype colon = p.indexOf(": ");
        // colon > 0 skips paragraphs without ": " and those that begin with it.
        if (colon > 0 && shown.count(p.left(colon)) == 0) {
            shown[p.left(colon)] = p.mid(colon + 2);
        }
    }
    for (const auto& [label, counter] : lines) {
        SCOPED_TRACE(label.toStdString());
        ASSERT_EQ(shown.count(label), 1u);
        const qint64 value = shown.at(label).toLongLong();
        // min and max allow for counters read in either order, so a counter is not required to
        // rise.
        EXPECT_GE(value, std::min(before.at(counter), after.at(counter)));
        EXPECT_LE(value, std::max(before.at(counter), after.at(counter)));
    }
    EXPECT_EQ(shown.at("Maximum connections"), "-1");
    EXPECT_EQ(shown.at("Routing datagrams discarded"), "0");  // Linux keeps no such counter
    EXPECT_EQ(shown.at("IP forwarding"), before.at("Ip.Forwarding") == 1 ? "Enabled" : "Disabled");
    EXPECT_EQ(shown.at("Time-out algorithm"), "Others");  // Linux reports 1, "other"
    // The count covers every link, loopback included.
    EXPECT_EQ(shown.at("Network interfaces count"), QString::number(LinkIndexes().size()));
    // The reported total must match the number of route entries parsed from the same report.
    EXPECT_EQ(shown.at("Routes in IP routing table"), QString::number(routes.size()));
    qsizetype addresses = 0;
    for (const QJsonValue& link : LabEnvironment::Ip({"-4", "addr", "show"})) {
        addresses += link["addr_info"].toArray().size();
    }
    EXPECT_EQ(shown.at("IP addresses associated"), QString::number(addresses));
    // TCP sockets in every state, and UDP sockets, as counted by ss.
    EXPECT_EQ(shown.at("Cumulative connections").toLongLong(), SocketCount({"-t"}));
    EXPECT_EQ(shown.at("Entries in UDP listener table").toLongLong(), SocketCount({"-u"}));
}

TEST_F(IpConfigLab, ReportOfTenThousandKernelRoutesListsEveryOne) {
    // Ten thousand routes to the lab's own hosts, told apart by their metric. How fast
    // the report is written is measured by bench/IpReportBench.cpp.
    QByteArray batch;
    // 10 hosts times metrics 1 to 1000 give 10000 routes; the metric keeps routes to the same host
    // distinct, so the kernel accepts each one.
    for (int host = 50; host < 60; ++host) {
        for (int metric = 1; metric <= 1000; ++metric) {
            batch += QString("route add 198.51.100.%1/32 via 203.0.113.1 metric %2\n").arg(host).arg(metric).toLatin1();
        }
    }
    // The whole batch goes through standard input in a single ip run.
    IpOk({"-batch", "-"}, batch);
    IpConfigEngine engine;
    // A false result means no error, as with GetAdapterIndex.
    ASSERT_FALSE(engine.Refresh());
    QString text;
    IpConfigText::Report(text, engine.ReportData(), QDateTime::currentDateTime());
    // The total must be 100 followed by two digits, i.e. 10000 to 10099, which is the added routes
    // plus the lab's own; the "<" stops any further digit.
    EXPECT_TRUE(text.contains(QRegularExpression("Route Entry: 1 of 100[0-9][0-9]<")));
}

namespace {

// Counts the address-changed events the hub delivers.
struct AddressChangedCounter : HubSubscriber {
    bool OnHubEvent(const HubEvent& event) override {
        // The comparison adds 1 for an address-changed event and 0 for any other event.
        events += event.type == HubEvent::kAddressChanged;
        return true;
    }
    int events = 0;
};

}  // namespace

TEST_F(IpConfigLab, PageShowsTheLeaseFollowsOutsideChangesAndRenewsWithinTheWait) {
    // Settings are cleared before and after, so the page starts from the same state whatever ran
    // earlier.
    SettingsStore::Instance().Clear();
    QObject owner;
    EventHub hub;
    hub.SetOwner(&owner);
    AddressChangedCounter routeEdit;  // as Route Edit subscribes
    hub.Subscribe(HubEvent::kAddressChanged, &routeEdit);
    ToolPageTable table;
    // The page is registered in the table before the page object is built from that table.
    table.RegisterPage(kCmdIpConfig, QIcon(), "IP Config", ToolPageTable::kHideBar | ToolPageTable::kShowBar, nullptr);
    auto page = std::make_unique<CDlgIpConfig>(table, hub);
    // Processes queued events so the page's start-up work has filled the widgets before they are
    // read.
    QCoreApplication::processEvents();
    auto* box = page->findChild<QComboBox*>("adapter");
    auto addresses = [&] { return page->findChild<QPlainTextEdit*>("addresses")->toPlainText(); };
    auto press = [&](const char* name) { page->findChild<QPushButton*>(name)->click(); };
    ASSERT_TRUE(page->Runner().Watching());
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "lab0-Lab DHCP adapter");
    EXPECT_EQ(box->itemText(1), "lab1-Lab static adapter");

    // lab0's lease: its server on the page, its times in the report.
    const ClientLease lease = LastLease(lab.File("dhclient.leases"));
    EXPECT_EQ(page->findChild<QLineEdit*>("dhcp")->text(), lease.server);
    EXPECT_EQ(addresses(), lease.address);
    press("report");
    // The report button writes IPReport.html into the program's folder, not into the lab's folder.
    QFile report(ProgramFile("IPReport.html"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QStringList paragraphs = Paragraphs(QString::fromUtf8(report.readAll()));
    EXPECT_TRUE(paragraphs.contains("DHCP Server: " + lease.server));
    EXPECT_TRUE(paragraphs.contains("Lease Obtained: " + LeaseTimeText(lease.expires - lease.leaseTime)));
    EXPECT_TRUE(paragraphs.contains("Lease Expires: " + LeaseTimeText(lease.expires)));

    // An address added from outside shows without "R"; Route Edit hears of it.
    box->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
    // signal is emitted by hand as a user's choice would.
    emit box->activated(1);
    IpOk({"addr", "add", "198.51.100.58/32", "dev", "lab1"});
    // The outside change reaches the page asynchronously, so the test waits up to 20 s for the
    // address to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return addresses().split('\n').contains("198.51.100.58"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return routeEdit.events >= 1; }, 20000));
    EXPECT_EQ(box->currentIndex(), 1);

    // Release empties lab0's box; Renew brings an address back within the wait.
    box->setCurrentIndex(0);
    emit box->activated(0);
    press("release");
    // Release runs in the background; the test waits until the runner is no longer busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->Runner().DhcpBusy(); }, 80000));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(addresses(), "");
    press("renew");
    // The wait ends by itself after 22 ticks at the latest; the bound leaves a slow run more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->RenewWaiting(); }, 60000));
    EXPECT_FALSE(addresses().isEmpty());
    // The address shown must be that of the newest lease written by the client.
    EXPECT_EQ(addresses(), LastLease(lab.File("dhclient.leases")).address);
    EXPECT_EQ(box->currentIndex(), 0);

    // The page is destroyed while the hub still exists and still has its owner; only then is the
    // counter unsubscribed and the owner cleared.
    page.reset();
    hub.Unsubscribe(HubEvent::kAddressChanged, &routeEdit);
    hub.SetOwner(nullptr);
    SettingsStore::Instance().Clear();
}

TEST_F(IpConfigLab, RenewWithoutAnAddressFailsAfterTheRenewWait) {
    // A DHCP client that succeeds but configures nothing, on an adapter without address.
    LinuxIpHelper::Config silent = lab.IpHelperConfig();
    // /bin/true exits 0 but configures nothing, so only the renew wait can notice that no address
    // came.
    silent.dhcpProgram = "/bin/true";
    LinuxIpHelper silentHelper(silent);
    Platform::Current().ipHelper = &silentHelper;
    // Flushing lab0's IPv4 addresses leaves no address that could end the wait early.
    IpOk({"-4", "addr", "flush", "dev", "lab0"});
    QElapsedTimer clock;
    clock.start();
    QString out, err;
    EXPECT_EQ(Command({"--renew", "lab0"}, &out, &err), 1);
    EXPECT_TRUE(err.contains("lab0 got no address within the renew wait")) << err.toStdString();
    // The renew wait is 22 one-second ticks, so at least 21 s pass before the failure is reported.
    EXPECT_GE(clock.elapsed(), 21000);
    EXPECT_LT(clock.elapsed(), 60000);  // 22 one-second ticks, and a slow run's delays
}
