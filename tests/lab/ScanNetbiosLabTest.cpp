#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <utility>

#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "NameServers.h"
#include "NbtNodeStatus.h"
#include "NetbiosProbe.h"
#include "WaitForNameServer.h"

namespace {

using Answer = NameServers::Answer;

// nb1 runs nmbd (tests/lab/lab.sh); nbs (tests/lab/parts/netbios.sh) holds the tests' own
// servers: a silent one on .10 and, when a test binds it, an answering one on .11.
const uint32_t kNb1 = inet_addr("198.51.100.21");
const uint32_t kSilent = inet_addr("198.51.100.10");
const uint32_t kAnswering = inet_addr("198.51.100.11");
constexpr int kTimeoutSeconds = 2;
// Set for the scan that the unprivileged case runs in a process of its own.
constexpr const char* kInnerScan = "CORVINET_NETBIOS_INNER_SCAN";
constexpr const char* kFoundLine = "netbios-found ";
constexpr const char* kFinishedLine = "netbios-finished ";

struct ScanResult {
    std::map<uint32_t, std::pair<QString, QString>> found;  // address -> computer name, group
    int reports = 0;                                        // Found signals
    int finishes = 0;
};

// Scans `range` on the real port 137 until the probe ends by itself.
ScanResult Scan(const IpRange& range) {
    NetbiosProbe probe;
    ScanResult result;
    QObject::connect(&probe, &ScanProbe::Found, [&](const ScanFinding& f) {
        ++result.reports;
        result.found[f.address] = {f.name, f.group};
    });
    QSignalSpy finished(&probe, &ScanProbe::Finished);
    ScanProbe::Request request;
    request.range = range;
    request.timeoutSeconds = kTimeoutSeconds;
    EXPECT_TRUE(probe.Begin(request));
    EXPECT_TRUE(finished.wait(60000)) << "the scan did not end by itself";
    QTest::qWait(200);  // nothing more comes
    EXPECT_FALSE(probe.Running());
    EXPECT_EQ(probe.Progress(), 100);
    result.finishes = int(finished.count());
    return result;
}

IpRange Range(const char* first, const char* last) {
    IpRange range;
    EXPECT_TRUE(range.SetFromTexts(first, last));
    return range;
}

// lab0's subnet, walked from the device's own address.
IpRange Lab0Subnet() {
    for (const QJsonValue link : LabEnvironment::Ip({"-4", "addr", "show", "dev", "lab0"})) {
        for (const QJsonValue a : link["addr_info"].toArray()) {
            const std::optional<uint32_t> own = IpRange::ParseText(a["local"].toString());
            const int prefix = a["prefixlen"].toInt();
            if (own && prefix > 0 && prefix <= 32) {
                return IpRange::FromAdapter(*own, uint32_t(0xFFFFFFFFull << (32 - prefix)));
            }
        }
    }
    ADD_FAILURE() << "lab0 has no address";
    return {};
}

// A silent host's queries: the first, then one to three resends (one per pass of the
// receiver, so fewer when its passes are long) from half the timeout after the
// receiver's first look, which comes after the first send, until the timeout.
void ExpectResendsInTheSecondHalf(const std::vector<NameServers::Query>& queries, size_t least) {
    ASSERT_GE(queries.size(), least);
    ASSERT_LE(queries.size(), 1u + NetbiosProbe::kMaxResends);
    for (size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(queries[i].bytes, BuildNodeStatusRequest(queries[i].Id()));
        if (i > 0) {
            EXPECT_GE(queries[i].atMs - queries[0].atMs, kTimeoutSeconds * 500.0) << i;
            EXPECT_LT(queries[i].atMs - queries[1].atMs, kTimeoutSeconds * 500.0) << i;
        }
    }
}

class ScanNetbiosLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab, why)) {
            GTEST_SKIP() << why.toStdString();
        }
    }

    QString Netns(const char* node) const { return "/run/netns/" + lab.name + "-" + node; }

    static void ExpectOnlyNb1(const ScanResult& r) {
        const std::map<uint32_t, std::pair<QString, QString>> nb1{{kNb1, {"LABPC1", "LABGROUP"}}};
        EXPECT_EQ(r.found, nb1);
        EXPECT_EQ(r.reports, 1);
        EXPECT_EQ(r.finishes, 1);
    }

    LabEnvironment lab;
    LabPlatform platform;
};

TEST_F(ScanNetbiosLab, SubnetScanFindsOnlyTheNameServerAndASilentHostIsAskedAgainInTheSecondHalf) {
    ASSERT_TRUE(WaitForNameServer(kNb1)) << "nmbd on nb1 never answered";
    NameServers silent({kSilent}, NetbiosProbe::kNameServicePort, Answer::Silent, Netns("nbs"));
    const IpRange subnet = Lab0Subnet();
    ASSERT_EQ(subnet.First(), ntohl(inet_addr("198.51.100.1")));
    ASSERT_EQ(subnet.Last(), ntohl(inet_addr("198.51.100.127")));
    ExpectOnlyNb1(Scan(subnet));
    ExpectResendsInTheSecondHalf(silent.Queries(), 2);
}

TEST_F(ScanNetbiosLab, OneAddressRangeSendsOneQueryOrThreeResendsAndEndsOnce) {
    NameServers silent({kSilent}, NetbiosProbe::kNameServicePort, Answer::Silent, Netns("nbs"));
    NameServers answering({kAnswering}, NetbiosProbe::kNameServicePort, Answer::Names, Netns("nbs"));

    const ScanResult answered = Scan(Range("198.51.100.11", "198.51.100.11"));
    const std::map<uint32_t, std::pair<QString, QString>> pc1{{kAnswering, {"PC1", "WORKGROUP"}}};
    EXPECT_EQ(answered.found, pc1);
    EXPECT_EQ(answered.reports, 1);
    EXPECT_EQ(answered.finishes, 1);
    EXPECT_EQ(answering.Queries().size(), 1u);
    EXPECT_TRUE(silent.Queries().empty());

    const ScanResult unanswered = Scan(Range("198.51.100.10", "198.51.100.10"));
    EXPECT_TRUE(unanswered.found.empty());
    EXPECT_EQ(unanswered.finishes, 1);
    ExpectResendsInTheSecondHalf(silent.Queries(), 1u + NetbiosProbe::kMaxResends);
    EXPECT_EQ(answering.Queries().size(), 1u);
}

// The probe needs no rights: the same scan as an ordinary user, in a process of its own.
TEST_F(ScanNetbiosLab, SubnetScanFindsTheSameAsAnOrdinaryUser) {
    ASSERT_TRUE(WaitForNameServer(kNb1)) << "nmbd on nb1 never answered";
    NameServers silent({kSilent}, NetbiosProbe::kNameServicePort, Answer::Silent, Netns("nbs"));
    QProcess scan;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kInnerScan, "1");
    scan.setProcessEnvironment(env);
    scan.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                           QCoreApplication::applicationFilePath(), "--gtest_filter=ScanNetbiosLab.InnerScan"});
    ASSERT_TRUE(scan.waitForFinished(90000));
    const QString out = QString::fromUtf8(scan.readAllStandardOutput());
    ASSERT_EQ(scan.exitCode(), 0) << out.toStdString() << scan.readAllStandardError().toStdString();
    ScanResult r;
    for (const QString& line : out.split('\n')) {
        if (line.startsWith(kFoundLine)) {
            const QStringList f = line.mid(int(strlen(kFoundLine))).split(' ');
            ASSERT_EQ(f.size(), 3) << line.toStdString();
            r.found[inet_addr(f[0].toLatin1().constData())] = {f[1], f[2]};
            r.reports = int(r.found.size());
        } else if (line.startsWith(kFinishedLine)) {
            const QStringList counts = line.mid(int(strlen(kFinishedLine))).split(' ');
            r.finishes = counts.value(0).toInt();
            EXPECT_EQ(counts.value(1).toInt(), r.reports) << "an address reported twice";
        }
    }
    ExpectOnlyNb1(r);
    ExpectResendsInTheSecondHalf(silent.Queries(), 2);
}

// The scan of the case above, run by it as an ordinary user; skipped otherwise.
TEST_F(ScanNetbiosLab, InnerScan) {
    if (!qEnvironmentVariableIsSet(kInnerScan)) {
        GTEST_SKIP() << "run by SubnetScanFindsTheSameAsAnOrdinaryUser";
    }
    ASSERT_NE(geteuid(), 0u);
    const ScanResult r = Scan(Lab0Subnet());
    for (const auto& [address, names] : r.found) {
        in_addr a{address};
        printf("%s%s %s %s\n", kFoundLine, inet_ntoa(a), qPrintable(names.first), qPrintable(names.second));
    }
    printf("%s%d %d\n", kFinishedLine, r.finishes, r.reports);
    fflush(stdout);
}

}  // namespace

// The probe posts to the event loop of a QCoreApplication.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
