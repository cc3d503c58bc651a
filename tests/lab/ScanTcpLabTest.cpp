#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <set>

#include "AddressText.h"
#include "LabEnvironment.h"
#include "TcpPortProbe.h"

namespace {

using PortSet = std::set<QString>;  // "address:port"

// What tests/lab/parts/tcp.sh opens on tcp1; 198.51.100.2:999 is dropped by its firewall.
const PortSet kOpen = {"198.51.100.2:21", "198.51.100.2:80", "198.51.100.2:443", "198.51.100.3:22",
                       "198.51.100.3:1023"};

class ScanTcpLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_EQ(Nft({"list", "table", "inet", "corvtcp"}).first, 0) << "tcp1 has no firewall (nft missing?)";
        ASSERT_EQ(Nft({"flush", "set", "inet", "corvtcp", "attempts"}).first, 0);
    }

    // nft in tcp1's namespace: its exit code and output.
    std::pair<int, QByteArray> Nft(const QStringList& args) const {
        QProcess nft;
        nft.start("ip", QStringList{"netns", "exec", lab.name + "-tcp1", "nft"} + args);
        if (!nft.waitForFinished(10000)) {
            return {-1, {}};
        }
        return {nft.exitCode(), nft.readAllStandardOutput()};
    }

    // The connection attempts (distinct source ports) that reached the filtered port
    // since the last call.
    int FilteredAttempts() const {
        const QJsonArray all =
            QJsonDocument::fromJson(Nft({"-j", "list", "set", "inet", "corvtcp", "attempts"}).second)["nftables"]
                .toArray();
        int count = 0;
        for (const QJsonValue item : all) {
            count += int(item["set"]["elem"].toArray().size());
        }
        EXPECT_EQ(Nft({"flush", "set", "inet", "corvtcp", "attempts"}).first, 0);
        return count;
    }

    // A run of the probe to its end: the open ports it reported.
    static PortSet Scan(const ScanProbe::Request& request, const std::vector<const char*>& queued = {}) {
        TcpPortProbe probe;
        PortSet open;
        QObject::connect(&probe, &ScanProbe::OpenPort, [&](uint32_t address, uint16_t port) {
            QString ip;
            FormatAddress(address, ip);
            EXPECT_TRUE(open.insert(ip + ":" + QString::number(port)).second) << "reported twice";
        });
        QSignalSpy finished(&probe, &ScanProbe::Finished);
        for (const char* address : queued) {
            probe.Prioritise(inet_addr(address));
        }
        EXPECT_TRUE(probe.Begin(request));
        EXPECT_TRUE(finished.wait(120000)) << "the scan did not end";
        EXPECT_EQ(probe.Progress(), 100);
        return open;
    }

    static ScanProbe::Request Request(const char* first, const char* last, const char* ports, int timeoutSeconds) {
        ScanProbe::Request r;
        if (first != nullptr) {
            r.range = IpRange::FromAdapter(*IpRange::ParseText(first), 0xFFFFFFFF);
            EXPECT_TRUE(r.range.SetFromTexts(first, last));
        }
        r.portRange = ports;
        r.timeoutSeconds = timeoutSeconds;
        return r;
    }

    // The open ports that one more program reports, from its output.
    static PortSet Run(const QString& program, const QStringList& args, const QRegularExpression& line) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        PortSet open;
        auto it = line.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            open.insert(m.captured(1) + ":" + m.captured(2));
        }
        return open;
    }

    LabEnvironment lab;
};

// Ports 1 to 1024 of both addresses: exactly the open ports, as nmap's connect scan finds
// them, as root and as an ordinary user; the filtered port is tried once (a host of the
// walk gets no second attempt) and times out unreported.
TEST_F(ScanTcpLab, FindsExactlyTheOpenPortsAsNmapDoesAsRootAndUnprivileged) {
    EXPECT_EQ(Scan(Request("198.51.100.2", "198.51.100.3", "1-1024", 2)), kOpen);
    EXPECT_EQ(FilteredAttempts(), 1);

    const QStringList child{"--reuid=65534",   "--regid=65534", "--clear-groups",
                            "--inh-caps=-all", TCP_SCAN_CHILD,  "--ports",
                            "1-1024",          "--timeout",     "2",
                            "--range",         "198.51.100.2",  "198.51.100.3"};
    EXPECT_EQ(Run("setpriv", child, QRegularExpression("^open (\\S+) (\\d+)$", QRegularExpression::MultilineOption)),
              kOpen);
    EXPECT_EQ(FilteredAttempts(), 1);

    // Grepable output: "Host: 198.51.100.2 ()	Ports: 21/open/tcp//ftp///, 80/open/..."
    const PortSet nmap = Run("nmap", {"-sT", "-Pn", "-n", "-p1-1024", "-oG", "-", "198.51.100.2", "198.51.100.3"},
                             QRegularExpression("^Host: (\\S+) .*Ports: (.*)$", QRegularExpression::MultilineOption));
    PortSet nmapOpen;
    for (const QString& hostPorts : nmap) {
        const QString host = hostPorts.section(':', 0, 0);
        auto it = QRegularExpression("(\\d+)/open/tcp").globalMatch(hostPorts.section(':', 1));
        while (it.hasNext()) {
            nmapOpen.insert(host + ":" + it.next().captured(1));
        }
    }
    EXPECT_EQ(nmapOpen, kOpen);
}

// The filtered port of a host known to be alive (queued) gets a second attempt when the
// timeout is above 5 s; with 5 s, or for a host of the walk, there is one. Each run
// lasts the timeout: the attempt is dropped only then.
TEST_F(ScanTcpLab, AQueuedHostsFilteredPortIsTriedAgainOnlyWhenTheTimeoutIsAbove5Seconds) {
    struct Case {
        bool queued;
        int timeoutSeconds;
        int attempts;
    };
    for (const Case c : {Case{true, 6, 2}, Case{true, 5, 1}, Case{false, 6, 1}}) {
        SCOPED_TRACE(testing::Message() << (c.queued ? "queued" : "walked") << ", timeout " << c.timeoutSeconds);
        QElapsedTimer clock;
        clock.start();
        const PortSet open = c.queued ? Scan(Request(nullptr, nullptr, "80, 999", c.timeoutSeconds), {"198.51.100.2"})
                                      : Scan(Request("198.51.100.2", "198.51.100.2", "80, 999", c.timeoutSeconds));
        EXPECT_EQ(open, PortSet{"198.51.100.2:80"});
        EXPECT_EQ(FilteredAttempts(), c.attempts);
        EXPECT_GE(clock.elapsed(), c.timeoutSeconds * 1000);
        EXPECT_LT(clock.elapsed(), c.timeoutSeconds * 1000 + 4000);
    }
}

}  // namespace

// The probe posts to the event loop of a QCoreApplication.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
