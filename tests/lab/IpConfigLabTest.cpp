#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <ctime>

#include "AdapterFields.h"
#include "AdapterList.h"
#include "AddressText.h"
#include "FakeIcmpEcho.h"
#include "IpConfigCommand.h"
#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "NameCache.h"
#include "QuickProbe.h"

namespace {

// The DHCP client's newest lease, read here without the program's own parser.
struct ClientLease {
    QString address;
    QString server;
    time_t expires = 0;
    int leaseTime = 0;
};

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
    auto m = QRegularExpression(R"(expire \d (\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+);)").match(block);
    if (m.hasMatch()) {
        tm t{};
        t.tm_year = m.captured(1).toInt() - 1900;
        t.tm_mon = m.captured(2).toInt() - 1;
        t.tm_mday = m.captured(3).toInt();
        t.tm_hour = m.captured(4).toInt();
        t.tm_min = m.captured(5).toInt();
        t.tm_sec = m.captured(6).toInt();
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
    const uint32_t mask = prefix == 0 ? 0 : ~((1u << (32 - prefix)) - 1);
    const uint32_t net = htonl(mask);
    QString text;
    FormatAddress(net, text);
    return text;
}

QString DashedMac(QString colons) {
    return colons.toUpper().replace(':', '-');
}

class IpConfigLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        helper = std::make_unique<LinuxIpHelper>(lab.IpHelperConfig());
        Platform::Current().ipHelper = helper.get();
    }

    int Command(const QStringList& args, QString* output = nullptr, QString* errors = nullptr) {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int status = RunIpConfigCommand(args, o, e);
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
        for (int i = 0; i < 50; ++i) {
            if (ServerLease(lab.File("dnsmasq.leases"), mac).isEmpty() != want) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    LabEnvironment lab;
    LabPlatform platform;
    std::unique_ptr<LinuxIpHelper> helper;
};

}  // namespace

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
                EXPECT_EQ(s["displayName"].toString(), l["ifalias"].toString());
            }
        }
        QJsonArray addresses;
        for (const QJsonValue& a : ip["addr_info"].toArray()) {
            if (a["family"].toString() == "inet") {
                addresses.append(
                    QJsonObject{{"address", a["local"].toString()}, {"mask", MaskOf(a["prefixlen"].toInt())}});
            }
        }
        EXPECT_EQ(s["addresses"].toArray(), addresses);
        EXPECT_EQ(s["subnetMask"].toString(),
                  addresses.isEmpty() ? QString() : addresses[0].toObject()["mask"].toString());
        QStringList gateways;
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
    EXPECT_NEAR(double(served[0].toLongLong()), double(lease.expires), 5.0);
    EXPECT_EQ(lab0["vendor"].toString(), "Vmware");
    EXPECT_EQ(lab0["displayName"].toString(), "Lab DHCP adapter");
    EXPECT_TRUE(lab0["dhcpEnabled"].toBool());
    EXPECT_EQ(lab0["dhcp"].toString(), lease.server);
    EXPECT_EQ(lease.server, "198.51.100.1");
    EXPECT_EQ(lab0["leaseExpiresTime"].toInteger(), qint64(lease.expires));
    EXPECT_EQ(lab0["leaseObtainedTime"].toInteger(), qint64(lease.expires - lease.leaseTime));
    EXPECT_EQ(lab0["leaseExpires"].toString(), LeaseTimeText(lease.expires));
    EXPECT_EQ(lab0["leaseObtained"].toString(), LeaseTimeText(lease.expires - lease.leaseTime));
    EXPECT_EQ(lab0["gateways"].toArray(), QJsonArray({"198.51.100.1"}));
    EXPECT_EQ(lab0["dns"].toArray(), QJsonArray({"198.51.100.53"}));  // from the lease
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
    EXPECT_TRUE(
        out.contains("  IP address:      203.0.113.10 / 255.255.255.128\n"
                     "                   203.0.113.11 / 255.255.255.128\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("  DHCP:            198.51.100.1\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("  DHCP:            Not Enabled\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("  Lease Expires:   " + LeaseTimeText(lease.expires) + "\n")) << out.toStdString();
}

TEST_F(IpConfigLab, ReleaseThenRenewDropsAndRegainsTheLease) {
    const QString mac = "00:0c:29:4c:41:30";
    ASSERT_FALSE(ServerLease(lab.File("dnsmasq.leases"), mac).isEmpty());

    QString out, err;
    ASSERT_EQ(Command({"--release", "lab0"}, &out, &err), 0) << err.toStdString();
    for (const QJsonValue& link : LabEnvironment::Ip({"-4", "addr", "show", "dev", "lab0"})) {
        EXPECT_TRUE(link["addr_info"].toArray().isEmpty());
    }
    EXPECT_TRUE(WaitForServerLease(false, mac)) << "dnsmasq still holds the lease";
    QJsonObject lab0 = ShownAdapter("lab0");
    EXPECT_EQ(lab0["addresses"].toArray(), QJsonArray());
    EXPECT_EQ(lab0["dhcp"].toString(), "Not Enabled");

    ASSERT_EQ(Command({"--renew", "lab0"}, &out, &err), 0) << err.toStdString();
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
    EXPECT_EQ(Command({"--release", "nosuch0"}, &out, &err), 1);
    EXPECT_TRUE(err.contains("no adapter named 'nosuch0'")) << err.toStdString();
    EXPECT_EQ(Command({"--renew", "lo"}, &out, &err), 1);  // loopback is no adapter of the list

    // The DHCP client itself fails: the command says so and exits 1.
    LinuxIpHelper::Config failing = lab.IpHelperConfig();
    failing.dhcpProgram = "/bin/false";
    LinuxIpHelper failingHelper(failing);
    Platform::Current().ipHelper = &failingHelper;
    EXPECT_EQ(Command({"--renew", "lab0"}, &out, &err), 1);
    EXPECT_TRUE(err.contains("renew of lab0 failed: A device attached to the system is not functioning."))
        << err.toStdString();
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
    ASSERT_FALSE(helper->GetAdapterIndex("lab1", index));
    const QString id = QString::number(index);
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
    ASSERT_TRUE(list.Refresh(error));
    const AdapterInfo* lab1 = list.FindAdapterByName("lab1");
    ASSERT_TRUE(DhcpServer(lab1, text));
    EXPECT_EQ(text, "203.0.113.1");
    EXPECT_EQ(lab1->leaseExpires, 1797073200);
    EXPECT_EQ(lab1->leaseObtained, 1797073200 - 1200);
    ASSERT_TRUE(SecondaryWins(lab1, text));
    EXPECT_EQ(text, "203.0.113.4");

    // A NetworkManager lease for an address the link does not have is not this link's.
    write(lab.File("nm/") + id, "[dhcp4]\nip_address=203.0.113.99\ndhcp_server_identifier=203.0.113.1\n");
    ASSERT_TRUE(list.Refresh(error));
    EXPECT_FALSE(DhcpServer(list.FindAdapterByName("lab1"), text));
    QFile::remove(lab.File("nm/") + id);

    // networkd: its lease, and its per-link DNS before resolv.conf.
    write(lab.File("networkd/leases/") + id, "ADDRESS=203.0.113.10\nSERVER_ADDRESS=203.0.113.2\nLIFETIME=900\n");
    write(lab.File("networkd/links/") + id,
          "ADMIN_STATE=configured\nNETWORK_FILE=/etc/systemd/network/lab1.network\nDNS=203.0.113.54\n");
    ASSERT_TRUE(list.Refresh(error));
    lab1 = list.FindAdapterByName("lab1");
    ASSERT_TRUE(DhcpServer(lab1, text));
    EXPECT_EQ(text, "203.0.113.2");
    EXPECT_EQ(lab1->leaseExpires - lab1->leaseObtained, 900);
    ASSERT_TRUE(DnsServers(lab1, dns, enabled, active));
    EXPECT_EQ(dns, QStringList({"203.0.113.54"}));
    // networkd cannot give a lease back without taking the link down: refused, not faked.
    EXPECT_FALSE(ReleaseAddress(lab1, &error));
    EXPECT_TRUE(error.Is(IpHelper::kErrorNotSupported));

    // systemd-resolved's servers for the link come first.
    write(lab.File("resolved/") + id, "SERVERS=203.0.113.55#dns.lab 203.0.113.56\n");
    dns.clear();
    ASSERT_TRUE(DnsServers(lab1, dns, enabled, active));
    EXPECT_EQ(dns, QStringList({"203.0.113.55", "203.0.113.56"}));
}

TEST_F(IpConfigLab, NamesResolveFromTheLabOnly) {
    // The lab's hosts file maps this machine's name to lab1's address.
    EXPECT_EQ(LocalAddress(), inet_addr("203.0.113.10"));
    QString text, name;
    ASSERT_TRUE(FormatAddress(inet_addr("198.51.100.20"), text, &name));
    EXPECT_EQ(text, "198.51.100.20");
    EXPECT_EQ(name, "host1.lab");

    FakeIcmpEcho& icmp = platform.icmp;
    IcmpEcho::Reply reply;
    reply.status = IcmpEcho::kSuccess;
    reply.roundTripMs = 2;
    icmp.replies = {reply};
    NameCache::Shared().Clear();
    EXPECT_EQ(QuickProbe("host1.lab", 500, true), 2);
    ASSERT_EQ(icmp.requests.size(), 1u);
    EXPECT_EQ(icmp.requests[0].destination, inet_addr("198.51.100.20"));
    EXPECT_EQ(NameCache::Shared().Find("host1.lab"), inet_addr("198.51.100.20"));
    EXPECT_EQ(QuickProbe("nosuchhost.lab", 500, true), -2);  // the lab's resolver has no such name
    NameCache::Shared().Clear();
}
