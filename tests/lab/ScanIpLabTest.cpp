#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "AddressText.h"
#include "ArpSweep.h"
#include "DnsSweep.h"
#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "LinuxArpResolver.h"
#include "NicVendorTable.h"
#include "ScanAdapter.h"
#include "ScanIpEngine.h"
#include "ScanIpRunner.h"
#include "ScanIpText.h"

namespace {

using Kind = ScanProbe::Kind;

// What the lab holds in lab0's subnet, read from the lab itself: every address of every
// other namespace of this lab with the MAC of its link, and the device's hosts file.
struct LabHosts {
    std::map<QString, QString> macs;   // dotted address -> MAC text
    std::map<QString, QString> names;  // dotted address -> its first name in the hosts file

    static QString MacOf(const QString& ns, const QString& ifname) {
        const QJsonArray links = LabEnvironment::Ip({"-n", ns, "link", "show", "dev", ifname});
        return links.isEmpty() ? QString() : links[0]["address"].toString().toUpper().replace(':', '-');
    }

    static LabHosts Read(const QString& lab, const IpRange& range) {
        LabHosts hosts;
        QProcess ip;
        ip.start("ip", {"netns", "list"});
        ip.waitForFinished(10000);
        for (const QString& line : QString::fromUtf8(ip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            const QString ns = line.section(' ', 0, 0);
            if (!ns.startsWith(lab + "-") || ns == lab + "-dut") {
                continue;
            }
            for (const QJsonValue link : LabEnvironment::Ip({"-n", ns, "-4", "addr", "show"})) {
                for (const QJsonValue a : link["addr_info"].toArray()) {
                    const QString address = a["local"].toString();
                    const std::optional<uint32_t> value = IpRange::ParseText(address);
                    if (value && range.Contains(*value)) {
                        hosts.macs[address] = MacOf(ns, link["ifname"].toString());
                    }
                }
            }
        }
        QFile file("/etc/hosts");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            const QStringList fields = line.section('#', 0, 0).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            const std::optional<uint32_t> value = fields.size() >= 2 ? IpRange::ParseText(fields[0]) : std::nullopt;
            if (value && range.Contains(*value) && !hosts.names.count(fields[0])) {
                hosts.names[fields[0]] = fields[1];
            }
        }
        return hosts;
    }
};

// The system's resolver, recording the order of the reverse look-ups.
class RecordingResolver : public LinuxResolver {
  public:
    QString NameOf(uint32_t address) override {
        {
            std::lock_guard lock(mutex_);
            order_.push_back(address);
        }
        return LinuxResolver::NameOf(address);
    }
    std::vector<uint32_t> Order() {
        std::lock_guard lock(mutex_);
        return order_;
    }

  private:
    std::mutex mutex_;
    std::vector<uint32_t> order_;
};

// Counts the ARP requests that leave an adapter, by the address asked for.
class ArpCounter {
  public:
    explicit ArpCounter(const char* adapter) {
        // Only a tap on every protocol sees the frames that leave: a protocol's own
        // taps are given incoming frames alone.
        fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
        EXPECT_GE(fd_, 0);
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ALL);
        link.sll_ifindex = int(if_nametoindex(adapter));
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&link), sizeof link), 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~ArpCounter() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::map<uint32_t, int> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            uint8_t packet[64];
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // An IPv4-over-Ethernet request: operation 1, the target address at byte 24.
            if (n >= 28 && from.sll_protocol == htons(ETH_P_ARP) && from.sll_pkttype == PACKET_OUTGOING &&
                packet[6] == 0 && packet[7] == 1) {
                uint32_t target;
                std::memcpy(&target, packet + 24, 4);
                std::lock_guard lock(mutex_);
                ++requests_[target];
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<uint32_t, int> requests_;
    std::thread thread_;
};

class ScanIpLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        helper = std::make_unique<LinuxIpHelper>(lab.IpHelperConfig());
        Platform::Current().ipHelper = helper.get();
        Platform::Current().resolver = &resolver;
        Error error;
        ASSERT_TRUE(adapters.Refresh(error));
        const AdapterInfo* lab0 = adapters.FindAdapterByName("lab0");
        ASSERT_NE(lab0, nullptr);
        adapter = ScanAdapter::Of(*lab0);
        FormatAddress(adapter.own, ownIp);
        ownMac = MacToText(lab0->mac.data());
        ASSERT_EQ(adapter.range.First(), ntohl(inet_addr("198.51.100.1")));
        ASSERT_EQ(adapter.range.Last(), ntohl(inet_addr("198.51.100.127")));
        hosts = LabHosts::Read(lab.name, adapter.range);
        // The lab's own hosts and this tool's block are there (other parts may add more).
        for (const char* a : {"198.51.100.1", "198.51.100.20", "198.51.100.21", "198.51.100.30", "198.51.100.49"}) {
            ASSERT_TRUE(hosts.macs.count(a)) << a;
        }
    }

    void UseArp(LinuxArpResolver::Method method) {
        arp = std::make_unique<LinuxArpResolver>(method);
        Platform::Current().arp = arp.get();
    }

    static ScanIpRunner::Options ArpAndDns() {
        ScanIpRunner::Options o;
        o.ticked[size_t(Kind::Arp)] = o.ticked[size_t(Kind::Dns)] = true;
        return o;
    }

    // Runs a scan with the page's pacing until it ends by itself; the hosts it found.
    ScanIpEngine ScanToEnd(const IpRange& range) {
        ScanIpRunner runner;
        ScanIpEngine engine;
        QObject::connect(&runner, &ScanIpRunner::Found, [&](const ScanFinding& f) { engine.Merge(f); });
        QSignalSpy stopped(&runner, &ScanIpRunner::Stopped);
        EXPECT_TRUE(runner.StartScan(range, adapter.own, ArpAndDns()));
        EXPECT_TRUE(stopped.wait(100000)) << "the scan did not end by itself";
        return engine;
    }

    // Every live host with its MAC and vendor, names from the hosts file, and nothing
    // else: no row for an address that neither answers nor has a name.
    void ExpectTheLab(const std::map<QString, std::array<QString, 3>>& rows) {
        for (const auto& [ip, mac] : hosts.macs) {
            ASSERT_TRUE(rows.count(ip)) << "missed " << ip.toStdString();
            EXPECT_EQ(rows.at(ip)[1], mac) << ip.toStdString();
            uint8_t bytes[6];
            ASSERT_TRUE(ParseMac(mac, bytes));
            const char* vendor = NicVendorTable().Lookup(bytes);
            const QString shown = hosts.names.count(ip) ? hosts.names.at(ip) : vendor ? "?-" + QString(vendor) : "?";
            EXPECT_EQ(rows.at(ip)[0], shown) << ip.toStdString();
            EXPECT_EQ(rows.at(ip)[2], vendor ? QString(vendor) : QString()) << ip.toStdString();
        }
        for (const auto& [ip, name] : hosts.names) {
            ASSERT_TRUE(rows.count(ip)) << "no name for " << ip.toStdString();
            EXPECT_EQ(rows.at(ip)[0], name) << ip.toStdString();
        }
        for (const auto& [ip, row] : rows) {
            // The device may answer for itself, with its own MAC.
            const bool self = ip == ownIp && row[1] == ownMac;
            EXPECT_TRUE(hosts.macs.count(ip) || hosts.names.count(ip) || self)
                << "reported silent " << ip.toStdString();
        }
        EXPECT_TRUE(rows.count("198.51.100.30") && rows.count("198.51.100.31") && rows.count("198.51.100.35"));
        EXPECT_FALSE(rows.count("198.51.100.99"));
    }

    static std::map<QString, std::array<QString, 3>> Rows(const ScanIpEngine& engine) {
        std::map<QString, std::array<QString, 3>> rows;
        for (const ScanHost& h : engine.Hosts()) {
            EXPECT_FALSE(rows.count(h.ip)) << "two rows for " << h.ip.toStdString();
            rows[h.ip] = {ScanIpText::NameText(h), h.mac, h.vendor};
        }
        return rows;
    }

    LabEnvironment lab;
    LabPlatform platform;
    RecordingResolver resolver;
    std::unique_ptr<LinuxIpHelper> helper;
    std::unique_ptr<LinuxArpResolver> arp;
    AdapterList adapters;
    ScanAdapter adapter;
    QString ownIp;
    QString ownMac;
    LabHosts hosts;
};

TEST_F(ScanIpLab, FindsEveryLiveHostWithMacVendorAndNameAndEndsByItself) {
    UseArp(LinuxArpResolver::Method::Packet);
    ExpectTheLab(Rows(ScanToEnd(adapter.range)));
}

// The scan command as an unprivileged user: the kernel resolves the neighbours.
TEST_F(ScanIpLab, CommandFindsTheSameHostsUnprivileged) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(chmod(home.path().toLocal8Bit().constData(), 0777), 0);
    QProcess scan;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVINET_HOME", home.path());
    scan.setProcessEnvironment(env);
    scan.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", CORVINET_PROGRAM,
                           "scan", "--adapter", "lab0", "--no-netbios", "--json"});
    ASSERT_TRUE(scan.waitForFinished(110000));
    ASSERT_EQ(scan.exitCode(), 0) << scan.readAllStandardError().toStdString();
    std::map<QString, std::array<QString, 3>> rows;
    for (const QJsonValue row : QJsonDocument::fromJson(scan.readAllStandardOutput()).array()) {
        rows[row["ip"].toString()] = {row["name"].toString(), row["mac"].toString(), row["vendor"].toString()};
    }
    ExpectTheLab(rows);
}

TEST_F(ScanIpLab, ArpFindingsJumpTheDnsQueueAndEachAddressIsAskedOnce) {
    UseArp(LinuxArpResolver::Method::Packet);
    ArpCounter counter("lab0");
    const ScanIpEngine engine = ScanToEnd(adapter.range);
    ASSERT_FALSE(engine.Hosts().empty());

    // On the wire: one request for a host that answers; for a silent one two look-ups,
    // each of which sends its request twice.
    const std::map<uint32_t, int> requests = counter.Requests();
    IpRange walk = adapter.range;
    walk.Reset();
    std::vector<uint32_t> order{htonl(walk.Start())};
    walk.SkipStart();
    while (const std::optional<uint32_t> next = walk.Next()) {
        order.push_back(htonl(*next));
    }
    for (uint32_t address : order) {
        QString ip;
        FormatAddress(address, ip);
        // The device's own address is nobody's neighbour; the router at .1 may also be
        // asked by the kernel (the lease's renewal goes to it).
        if (address == adapter.own || ip == "198.51.100.1") {
            continue;
        }
        const int asked = requests.count(address) ? requests.at(address) : 0;
        EXPECT_EQ(asked, hosts.macs.count(ip) ? 1 : 4) << ip.toStdString();
    }

    // Reverse look-ups: each address once, and a host that ARP found far down the walk
    // was looked up long before the walk would have got there.
    const std::vector<uint32_t> looked = resolver.Order();
    EXPECT_EQ(std::set<uint32_t>(looked.begin(), looked.end()).size(), looked.size());
    EXPECT_EQ(looked.size(), order.size());
    for (const char* far : {"198.51.100.30", "198.51.100.31", "198.51.100.35"}) {
        const auto at = [&](const std::vector<uint32_t>& v) {
            return std::find(v.begin(), v.end(), inet_addr(far)) - v.begin();
        };
        EXPECT_LT(at(looked) + 20, at(order)) << far;
    }
}

TEST_F(ScanIpLab, StopEndsTheScanAtOnceAndTheNextScanStartsClean) {
    UseArp(LinuxArpResolver::Method::Packet);
    ScanIpRunner runner;
    QSignalSpy stopped(&runner, &ScanIpRunner::Stopped);
    ASSERT_TRUE(runner.StartScan(adapter.range, adapter.own, ArpAndDns()));
    // ARP grows to ten threads while DNS asks its server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.Probe(Kind::Arp)->ThreadCount() == 10; }, 20000));
    EXPECT_TRUE(runner.Probe(Kind::Arp)->Running());
    QElapsedTimer t;
    t.start();
    runner.StopScan();
    EXPECT_LT(t.elapsed(), 1000) << "a thread in a look-up is left, not waited for";
    EXPECT_FALSE(runner.Probe(Kind::Arp)->Running());
    EXPECT_FALSE(runner.Probe(Kind::Dns)->Running());
    EXPECT_EQ(stopped.count(), 1);

    IpRange block = adapter.range;
    ASSERT_TRUE(block.SetFromTexts("198.51.100.30", "198.51.100.36"));
    const auto rows = Rows(ScanToEnd(block));
    std::set<QString> found;
    for (const auto& [ip, row] : rows) {
        found.insert(ip);
    }
    std::set<QString> expected;
    for (const auto& [ip, mac] : hosts.macs) {
        if (block.Contains(ntohl(inet_addr(ip.toLatin1().constData())))) {
            expected.insert(ip);
        }
    }
    EXPECT_EQ(found, expected);
}

// The descriptors this process holds.
int OpenDescriptors() {
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// The TCP ports among `ports` that the lab's hosts in lab0's subnet listen on, as `ss`
// lists them in each namespace (port 999 of the TCP part is left out: its firewall drops it).
std::map<QString, std::vector<uint16_t>> ListeningOn(const std::set<uint16_t>& ports) {
    const IpRange subnet = IpRange::FromAdapter(ntohl(inet_addr("198.51.100.20")), 0xFFFFFF80);
    std::map<QString, std::vector<uint16_t>> listening;
    QProcess ip;
    ip.start("ip", {"netns", "list"});
    ip.waitForFinished(10000);
    const QString lab = qEnvironmentVariable("CORVINET_LAB");
    for (const QString& line : QString::fromUtf8(ip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QString ns = line.section(' ', 0, 0);
        if (!ns.startsWith(lab + "-") || ns == lab + "-dut") {
            continue;
        }
        QStringList addresses;
        for (const QJsonValue link : LabEnvironment::Ip({"-n", ns, "-4", "addr", "show"})) {
            for (const QJsonValue a : link["addr_info"].toArray()) {
                addresses.append(a["local"].toString());
            }
        }
        QProcess ss;
        ss.start("ip", {"netns", "exec", ns, "ss", "-Hltn4"});
        ss.waitForFinished(10000);
        for (const QString& row : QString::fromUtf8(ss.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            const QString local = row.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).value(3);
            const QString address = local.section(':', 0, 0);
            const uint16_t port = uint16_t(local.section(':', 1).toUInt());
            if (!ports.count(port)) {
                continue;
            }
            for (const QString& a : address == "0.0.0.0" ? addresses : QStringList{address}) {
                const std::optional<uint32_t> value = IpRange::ParseText(a);
                if (value && subnet.Contains(*value)) {
                    listening[a].push_back(port);
                }
            }
        }
    }
    for (auto& [address, list] : listening) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return listening;
}

// The four probes at once, as the page starts them: what each finds completes the rows.
ScanIpRunner::Options AllFour() {
    ScanIpRunner::Options o;
    o.ticked = {true, true, true, true};
    o.timeoutSeconds = 2;
    // The TCP part's open, closed and filtered ports; all of 1-1024 over the /25 would
    // take the probe's pacing ten minutes.
    o.portRange = "21-23, 80, 443, 999, 1023";
    return o;
}

TEST_F(ScanIpLab, AllFourProbesCompleteEveryRowAndEndByThemselves) {
    UseArp(LinuxArpResolver::Method::Packet);
    const int descriptors = OpenDescriptors();
    ScanIpEngine engine;
    {
        ScanIpRunner runner;
        QObject::connect(&runner, &ScanIpRunner::Found, [&](const ScanFinding& f) { engine.Merge(f); });
        QObject::connect(&runner, &ScanIpRunner::OpenPort,
                         [&](uint32_t address, uint16_t port) { engine.AddOpenPort(address, port); });
        QSignalSpy stopped(&runner, &ScanIpRunner::Stopped);
        ASSERT_TRUE(runner.StartScan(adapter.range, adapter.own, AllFour()));
        ASSERT_TRUE(stopped.wait(150000)) << "the scan did not end by itself";
        for (Kind kind : {Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns}) {
            EXPECT_FALSE(runner.Probe(kind)->Running()) << int(kind);
        }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);

    // nb1's name and group come from NetBIOS alone; every other row is as ARP and DNS
    // alone make it.
    std::map<QString, std::array<QString, 3>> rows = Rows(engine);
    const ScanHost* nb1 = nullptr;
    std::map<QString, std::vector<uint16_t>> ports;
    for (const ScanHost& h : engine.Hosts()) {
        nb1 = h.ip == "198.51.100.21" ? &h : nb1;
        EXPECT_EQ(h.group.isEmpty(), h.ip != "198.51.100.21") << h.ip.toStdString();
        if (!h.ports.empty()) {
            ports[h.ip] = h.ports;
            std::sort(ports[h.ip].begin(), ports[h.ip].end());
        }
    }
    ASSERT_NE(nb1, nullptr);
    EXPECT_TRUE(nb1->name.endsWith("LABPC1")) << nb1->name.toStdString();
    EXPECT_EQ(nb1->group, "LABGROUP");
    hosts.names["198.51.100.21"] = nb1->name;
    ExpectTheLab(rows);
    EXPECT_EQ(ports, ListeningOn({21, 22, 23, 80, 443, 1023}));
    EXPECT_TRUE(ports.count("198.51.100.2") && ports.count("198.51.100.3"));
}

TEST_F(ScanIpLab, StopInTheMiddleEndsAllFourProbesAndEverySocketIsClosed) {
    UseArp(LinuxArpResolver::Method::Packet);
    const int descriptors = OpenDescriptors();
    ScanIpRunner runner;
    QSignalSpy stopped(&runner, &ScanIpRunner::Stopped);
    ASSERT_TRUE(runner.StartScan(adapter.range, adapter.own, AllFour()));
    // Every probe has started and holds sockets or threads.
    const auto allRunning = [&] {
        for (Kind kind : {Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns}) {
            if (!runner.Probe(kind)->Running()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(allRunning, 20000));
    EXPECT_GT(OpenDescriptors(), descriptors);
    runner.StopScan();
    for (Kind kind : {Kind::Netbios, Kind::Arp, Kind::Tcp, Kind::Dns}) {
        EXPECT_FALSE(runner.Probe(kind)->Running()) << int(kind);
    }
    EXPECT_EQ(stopped.count(), 1);
    // A thread left inside an ARP request closes its socket when that request ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return OpenDescriptors() == descriptors; }, 10000))
        << OpenDescriptors() << " descriptors open, " << descriptors << " before the scan";
}

}  // namespace

// The runner and the probes post to the event loop of a QCoreApplication.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
