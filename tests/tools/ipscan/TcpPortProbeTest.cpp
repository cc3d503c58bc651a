#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ScanIpRunner.h"
#include "ScanIpText.h"
#include "ScopedPlatform.h"
#include "TcpPortProbe.h"

namespace {

using Quiet = TcpPortProbe::Quiet;

uint32_t Net(const char* dotted) {
    return inet_addr(dotted);
}

IpRange Range(const char* start, const char* first, const char* last) {
    IpRange range = IpRange::FromAdapter(ntohl(Net(start)), 0xFFFFFFFF);
    EXPECT_TRUE(range.SetFromTexts(first, last));
    return range;
}

// The sockets this process holds.
int OpenSockets() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) {
            char target[64] = {};
            const std::string path = std::string("/proc/self/fd/") + entry->d_name;
            if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
                std::string_view(target).starts_with("socket:")) {
                ++count;
            }
        }
        closedir(dir);
    }
    return count;
}

// A TCP port on every loopback address (127.0.0.0/8). `Open`: a listener that completes
// every connection. `Refusing`: bound but not listening, so connections are refused and
// nobody else can take the port. `Silent`: a listener whose one-place accept queue is
// already full, so the kernel drops every further SYN, as a firewall that drops them
// would: attempts stay pending until they time out.
class Port {
  public:
    enum Kind { Open, Refusing, Silent };
    explicit Port(Kind kind) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = kind == Refusing ? Net("127.0.0.1") : htonl(INADDR_ANY);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t length = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        if (kind == Refusing) {
            return;
        }
        EXPECT_EQ(listen(fd_, kind == Silent ? 0 : 1024), 0);
        if (kind == Silent) {
            filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            a.sin_addr.s_addr = Net("127.0.0.1");
            EXPECT_EQ(connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        }
    }
    ~Port() {
        close(fd_);
        if (filler_ >= 0) {
            close(filler_);
        }
    }
    uint16_t Number() const { return port_; }
    QString Text() const { return QString::number(port_); }

    // The local addresses of the connections waiting to be accepted, in the order their
    // SYNs arrived.
    std::vector<uint32_t> AcceptedAddresses() {
        std::vector<uint32_t> addresses;
        for (;;) {
            const int c = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) {
                return addresses;
            }
            sockaddr_in a{};
            socklen_t length = sizeof a;
            getsockname(c, reinterpret_cast<sockaddr*>(&a), &length);
            addresses.push_back(a.sin_addr.s_addr);
            close(c);
        }
    }

  private:
    int fd_ = -1;
    int filler_ = -1;
    uint16_t port_ = 0;
};

// A probe with its signals recorded.
struct Probe {
    Probe() : open(&probe, &ScanProbe::OpenPort), finished(&probe, &ScanProbe::Finished) {}

    bool Begin(const IpRange& range, const QString& ports, int timeoutSeconds = 2) {
        ScanProbe::Request r;
        r.range = range;
        r.portRange = ports;
        r.timeoutSeconds = timeoutSeconds;
        return probe.Begin(r);
    }
    // Waits for the end of the run, then a moment longer for a second end that must not come.
    void AwaitEnd(int ms = 30000) {
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(ms)) << "the run did not end";
        QTest::qWait(100);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(probe.Progress(), 100);
        EXPECT_EQ(probe.Issued(), probe.Done());
        QTRY_VERIFY_WITH_TIMEOUT(!probe.Running(), 5000);
    }
    std::multiset<std::pair<uint32_t, uint16_t>> OpenPorts() const {
        std::multiset<std::pair<uint32_t, uint16_t>> ports;
        for (const QList<QVariant>& signal : open) {
            ports.insert({signal[0].value<uint32_t>(), signal[1].value<uint16_t>()});
        }
        return ports;
    }

    TcpPortProbe probe;
    QSignalSpy open;
    QSignalSpy finished;
};

TEST(TcpPortProbe, OpenPortsAreReportedOnceRefusedOnesNeverAndEverySocketIsClosed) {
    Port web(Port::Open), mail(Port::Open), closed1(Port::Refusing), closed2(Port::Refusing);
    const int before = OpenSockets();
    Probe p;
    ASSERT_TRUE(p.Begin(Range("127.0.0.1", "127.0.0.1", "127.0.0.2"),
                        QString("%1, %2; %3,%4").arg(closed1.Text(), web.Text(), mail.Text(), closed2.Text())));
    EXPECT_TRUE(p.probe.Running());
    EXPECT_TRUE(p.probe.ReceiverRunning());
    p.AwaitEnd();
    EXPECT_EQ(p.probe.Done(), 8u);
    const std::multiset<std::pair<uint32_t, uint16_t>> expected{{Net("127.0.0.1"), web.Number()},
                                                                {Net("127.0.0.1"), mail.Number()},
                                                                {Net("127.0.0.2"), web.Number()},
                                                                {Net("127.0.0.2"), mail.Number()}};
    EXPECT_EQ(p.OpenPorts(), expected);
    EXPECT_FALSE(p.probe.ReceiverRunning());
    EXPECT_EQ(OpenSockets(), before);
}

// Hosts others found come first, each host is scanned once however often it was queued,
// and the walk fans out from its start. A run without a range scans the queue alone, in
// its order.
TEST(TcpPortProbe, QueuedHostsComeBeforeTheWalkAndEachHostIsScannedOnce) {
    struct Case {
        std::optional<IpRange> range;
        std::vector<const char*> queued;
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {Range("127.0.0.1", "127.0.0.1", "127.0.0.3"),
         {"127.0.0.3", "127.0.0.3", "127.0.0.2"},
         {"127.0.0.3", "127.0.0.2", "127.0.0.1"}},
        {Range("127.0.0.2", "127.0.0.1", "127.0.0.3"), {}, {"127.0.0.2", "127.0.0.3", "127.0.0.1"}},
        {std::nullopt, {"127.0.0.2", "127.0.0.1", "127.0.0.2", "127.0.0.3"}, {"127.0.0.2", "127.0.0.1", "127.0.0.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range ? c.range->Start() : 0);
        Port port(Port::Open);
        Probe p;
        for (const char* a : c.queued) {
            p.probe.Prioritise(Net(a));
        }
        ASSERT_TRUE(p.Begin(c.range.value_or(IpRange()), port.Text()));
        p.AwaitEnd();
        std::vector<uint32_t> expected;
        for (const char* a : c.order) {
            expected.push_back(Net(a));
        }
        EXPECT_EQ(port.AcceptedAddresses(), expected);
        EXPECT_EQ(p.open.count(), int(expected.size()));
    }
}

// A text without a port, or a run with nothing to scan, starts nothing; the scan that
// asked for it still ends by itself instead of waiting for an end that never comes.
TEST(TcpPortProbe, NothingToScanStartsNothingAndTheScanStillEnds) {
    const IpRange lab = Range("127.0.0.1", "127.0.0.1", "127.0.0.4");
    const std::pair<std::optional<IpRange>, QString> cases[] = {
        {lab, ""}, {lab, "abc"}, {lab, "0"}, {lab, "65536"}, {lab, "80, 1234567890"}, {std::nullopt, "80"},
    };
    ScopedPlatform platform;
    for (const auto& [range, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        Probe p;
        EXPECT_FALSE(p.Begin(range.value_or(IpRange()), text));
        EXPECT_FALSE(p.probe.Running());
        EXPECT_EQ(p.probe.Progress(), 0);

        ScanIpRunner runner;
        runner.SetPacing(10, 10);
        runner.InstallProbe(std::make_unique<TcpPortProbe>());
        QSignalSpy stopped(&runner, &ScanIpRunner::Stopped);
        ScanIpRunner::Options options;
        options.ticked[size_t(ScanProbe::Kind::Tcp)] = true;
        options.portRange = text;
        if (range) {
            ASSERT_TRUE(runner.StartScan(*range, Net("127.0.0.1"), options));
        } else {
            ASSERT_TRUE(runner.StartPortScan({}, options));
        }
        EXPECT_TRUE(stopped.wait(2000));
    }
}

// 516 attempts that all stay pending: the sender stops at 512 in flight and goes on only
// once fewer than 64 are left; none is reported; each is dropped after the timeout, which
// is long enough for all 512 to be opened first even on a slow machine.
TEST(TcpPortProbe, AtFullSlotsTheSenderWaitsUntilFewerThan64AreInFlight) {
    Port silent(Port::Silent);
    Probe p;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(p.Begin(Range("127.0.0.1", "127.0.0.1", "127.0.2.4"), silent.Text(), 8));
    uint64_t peak = 0;
    std::optional<uint64_t> doneOnResuming;
    while (p.finished.isEmpty() && clock.elapsed() < 60000) {
        const uint64_t done = p.probe.Done();
        const uint64_t issued = p.probe.Issued();
        peak = std::max(peak, issued - done);
        if (issued > 512 && !doneOnResuming) {
            doneOnResuming = p.probe.Done();  // read after `issued`: counts all done at the resume
        }
        QTest::qWait(2);
    }
    p.AwaitEnd(1000);
    EXPECT_EQ(p.probe.Done(), 516u);
    EXPECT_EQ(peak, 512u);
    // The sender went on with fewer than 64 in flight: at least 449 of the first 512 had
    // finished, however late this loop saw it.
    ASSERT_TRUE(doneOnResuming);
    EXPECT_GE(*doneOnResuming, 449u);
    EXPECT_EQ(p.open.count(), 0);
}

TEST(TcpPortProbe, EndInTheMiddleClosesEverySocketAndEndsBothThreadsAtOnce) {
    Port silent(Port::Silent);
    const int before = OpenSockets();
    Probe p;
    p.probe.Prioritise(Net("127.0.0.9"));
    ASSERT_TRUE(p.Begin(Range("127.0.0.1", "127.0.0.1", "127.0.1.0"), silent.Text(), 10));
    QTRY_VERIFY_WITH_TIMEOUT(p.probe.Issued() >= 100, 10000);
    EXPECT_GE(OpenSockets(), before + 90);
    QElapsedTimer clock;
    clock.start();
    p.probe.End();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(p.probe.Running());
    EXPECT_EQ(OpenSockets(), before);
    EXPECT_EQ(p.probe.Progress(), 0);
    QTest::qWait(100);
    EXPECT_EQ(p.finished.count(), 0);
    // End emptied the queue: a run without a range has nothing left to scan.
    EXPECT_FALSE(p.Begin(IpRange(), silent.Text()));
}

// The look at an attempt that is neither connected nor refused yet.
TEST(TcpPortProbe, OnlyATimeoutAbove5SecondsGivesQueuedHostsASecondAttempt) {
    struct Case {
        int64_t elapsedMs;
        int tries;
        int timeoutMs;
        Quiet expected;
    };
    const Case cases[] = {
        {2500, 1, 5000, Quiet::Keep},   {2501, 1, 5000, Quiet::Keep},    {5000, 1, 5000, Quiet::Keep},
        {5001, 1, 5000, Quiet::Drop},   {3000, 1, 6000, Quiet::Keep},    {3001, 1, 6000, Quiet::Reopen},
        {3001, 2, 6000, Quiet::Keep},   {6000, 2, 6000, Quiet::Keep},    {6001, 2, 6000, Quiet::Drop},
        {6001, 1, 6000, Quiet::Reopen}, {5500, 1, 10001, Quiet::Reopen}, {500, 2, 1000, Quiet::Keep},
        {1001, 2, 1000, Quiet::Drop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsedMs << " ms, tries " << c.tries << ", timeout " << c.timeoutMs);
        EXPECT_EQ(TcpPortProbe::LookAtQuiet(c.elapsedMs, c.tries, c.timeoutMs), c.expected);
    }
}

TEST(TcpPortProbe, PortListTextNamesTheKnownServices) {
    EXPECT_EQ(ScanIpText::PortListText({80, 12347}), "80 (http); 12347; ");
    EXPECT_EQ(ScanIpText::PortListText({12347, 139}), "12347; 139 (netbios-ssn); ");
    EXPECT_EQ(ScanIpText::PortListText({}), "");
}

// A fresh system starts programs with a soft limit of 1024 descriptors. With the limit
// raised, up to 512 attempts in flight beside 600 other descriptors work (poll takes
// descriptors above 1024); without, the probe keeps fewer in flight and still tries every
// port: each host's open port is found.
TEST(TcpPortProbe, AFreshSystemsDescriptorLimitIsRaisedOrWorkedAround) {
    Port silent(Port::Silent), open(Port::Open);
    struct Case {
        bool raise;
        bool full;  // more in flight than 1024 descriptors allow, over 1024 descriptors at once
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.raise ? "raised" : "not raised");
        QStringList args{"--soft",    "1024", "--hold",  "600",       "--ports",  silent.Text() + "," + open.Text(),
                         "--timeout", "6",    "--range", "127.0.0.1", "127.0.2.0"};
        if (c.raise) {
            args.insert(2, "--raise");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("UBSAN_OPTIONS", "print_stacktrace=1");
        child.setProcessEnvironment(env);
        child.start(TCP_SCAN_CHILD, args);
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLatin1(child.readAllStandardOutput());
        const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(child.exitCode(), 0) << output.right(300).toStdString() << child.readAllStandardError().toStdString();
        std::set<QString> hosts;
        for (const QString& line : lines) {
            const QStringList f = line.split(' ');
            if (f[0] == "open") {
                EXPECT_EQ(f[2], open.Text());
                hosts.insert(f[1]);
            }
        }
        EXPECT_EQ(hosts.size(), 512u);
        const QStringList end = lines.last().split(' ');
        ASSERT_EQ(end.size(), 6);
        EXPECT_EQ(end[1].toInt(), 1024);
        EXPECT_EQ(end[2].toInt(), 1024);
        if (c.full) {
            EXPECT_GT(end[3].toInt(), 1024 - 600);
            EXPECT_GT(end[4].toInt(), 1024);
            EXPECT_GT(end[5].toInt(), 1024);
        } else {
            EXPECT_LT(end[3].toInt(), 1024 - 600);
            EXPECT_EQ(end[5].toInt(), 1024);
        }
    }
}

}  // namespace
