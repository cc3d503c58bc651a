#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AddressText.h"
#include "CDlgPing.h"
#include "CommandId.h"
#include "EventHub.h"
#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "LinuxArpResolver.h"
#include "LinuxIcmpEcho.h"
#include "LinuxIpHelper.h"
#include "NetbiosNodeName.h"
#include "PingCommand.h"
#include "PingEngine.h"
#include "PingTarget.h"
#include "PingText.h"
#include "PrintError.h"
#include "StringSetting.h"
#include "ToolPageTable.h"
#include "WaitForNameServer.h"
#include "WakeEvent.h"

namespace {

const uint32_t kHost1 = inet_addr("198.51.100.20");
const uint32_t kNb1 = inet_addr("198.51.100.21");
const uint32_t kNb2 = inet_addr("203.0.113.22");
const uint32_t kSilent = inet_addr("198.51.100.99");

constexpr uid_t kNobody = 65534;
// Set for the page's run as an ordinary user (PingLab.InnerPagePing): "loop" or "count".
constexpr char kInnerPage[] = "CORVINET_PING_INNER_PAGE";

// The device pings the lab's hosts with the real ICMP and ARP services (tests/lab/lab.sh
// lists them): host1 has a DNS name, nb1 and nb2 run nmbd, 198.51.100.99 is nobody's.
class PingLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab_, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        Platform::Current().icmp = &icmp_;
        Platform::Current().arp = &arp_;
        Platform::Current().ipHelper = &ipHelper_;
    }

    // Echo requests that host NAME's kernel has received so far.
    int EchoesReceivedBy(const QString& name) {
        QProcess ip;
        ip.start("ip", {"netns", "exec", lab_.name + "-" + name, "cat", "/proc/net/snmp"});
        if (!ip.waitForFinished(10000)) {
            ADD_FAILURE() << "cannot read the counters of " << name.toStdString();
            return -1;
        }
        const QStringList lines = QString::fromLatin1(ip.readAllStandardOutput()).split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].startsWith("Icmp: InMsgs")) {
                const int column = int(lines[i].split(' ').indexOf("InEchos"));
                return lines[i + 1].split(' ').value(column).toInt();
            }
        }
        ADD_FAILURE() << "no ICMP counters for " << name.toStdString();
        return -1;
    }

    static void SetPingGroupRange(const char* range) {
        QFile f("/proc/sys/net/ipv4/ping_group_range");  // this lab namespace's own
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(range);
    }

    static QString OwnAddressOn(const char* ifname) {
        for (const QJsonValue& link : LabEnvironment::Ip({"-4", "addr", "show", "dev", ifname})) {
            for (const QJsonValue& a : link["addr_info"].toArray()) {
                return a["local"].toString();
            }
        }
        return {};
    }

    // Runs PROGRAM ARGS... (no shell) in lab node `node`'s namespace, or in this one
    // (the device's) when `node` is empty.
    bool RunIn(const QString& node, const QStringList& command) {
        QProcess p;
        if (node.isEmpty()) {
            p.start(command[0], command.mid(1));
        } else {
            p.start("ip", QStringList{"netns", "exec", lab_.name + "-" + node} + command);
        }
        const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok) {
            ADD_FAILURE() << command.join(' ').toStdString() << " failed: " << p.readAllStandardError().toStdString();
        }
        return ok;
    }

    // Turns host1's own echo replies off and lets the responder answer in its place
    // with `args`; `responder_` ends with the test (or on the next call).
    bool AnswerForHost1(const QStringList& args) {
        StopResponder();
        if (!RunIn("host1", {"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"})) {
            return false;
        }
        responder_.start("ip", QStringList{"netns", "exec", lab_.name + "-host1", PING_RESPONDER} + args);
        if (!responder_.waitForReadyRead(10000) || !responder_.readAllStandardOutput().startsWith("ready")) {
            ADD_FAILURE() << "the responder did not start: " << responder_.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    void StopResponder() {
        if (responder_.state() != QProcess::NotRunning) {
            responder_.terminate();  // by its own pid: `ip netns exec` became the responder
            responder_.waitForFinished(5000);
        }
    }

    void TearDown() override { StopResponder(); }

    int Command(const QStringList& args, QString& out, QString& err) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        const int status = RunPingCommand(args, o, e);
        o.flush();
        e.flush();
        return status;
    }

    LabEnvironment lab_;
    LinuxIcmpEcho icmp_;
    LinuxArpResolver arp_;
    LinuxIpHelper ipHelper_;
    LabPlatform platform_;
    QProcess responder_;
};

constexpr LinuxIcmpEcho::SocketKind kBothKinds[] = {LinuxIcmpEcho::SocketKind::Raw, LinuxIcmpEcho::SocketKind::Ping};

IcmpEcho::Request EchoTo(uint32_t address, size_t size, uint32_t timeoutMs) {
    IcmpEcho::Request r;
    r.destination = address;
    r.payload.assign(size, 'a');
    r.ttl = 32;
    r.timeoutMs = timeoutMs;
    return r;
}

}  // namespace

TEST_F(PingLab, RepliesCarryTheRightBytesAndTtlOnBothSockets) {
    PingEngine engine;
    engine.Begin({.sizeIndex = 2, .count = 1}, kHost1);
    ASSERT_EQ(engine.TimerTick(), PingEngine::Tick::Echo);
    ASSERT_TRUE(engine.EchoOnce());
    EXPECT_TRUE(QRegularExpression(R"(^Reply from 198\.51\.100\.20: bytes=128 (time=\d+ms |time<10ms )TTL=64\r\n$)")
                    .match(engine.Output())
                    .hasMatch())
        << engine.Output().toStdString();
    EXPECT_EQ(engine.rx, 1u);

    // The unprivileged ping socket: refused while no group may use it, then the same.
    SetPingGroupRange("1 0");
    LinuxIcmpEcho pingSocket(LinuxIcmpEcho::SocketKind::Ping);
    IcmpEcho::Reply reply;
    EXPECT_EQ(pingSocket.Send(EchoTo(kHost1, 1024, 1000), reply), 0);
    EXPECT_EQ(reply.status, IcmpEcho::kGeneralFailure);
    EXPECT_EQ(reply.systemError, Error::System(EACCES));
    SetPingGroupRange("0 0");
    ASSERT_EQ(pingSocket.Send(EchoTo(kHost1, 1024, 1000), reply), 1);
    EXPECT_EQ(reply.status, IcmpEcho::kSuccess);
    EXPECT_EQ(reply.source, kHost1);
    EXPECT_EQ(reply.dataSize, 1024);
    EXPECT_EQ(reply.ttl, 64);
    SetPingGroupRange("1 0");
}

TEST_F(PingLab, SilentAddressTimesOutThenTheStackReportsItUnreachable) {
    QString out, err;
    EXPECT_EQ(Command({"198.51.100.99", "-n", "1", "--no-resolve"}, out, err), 1);
    EXPECT_EQ(out, "Request timed out.\nTx: 1 Rx: 0 Lost: 1 Min: 0 Max: 0 Avg: 0\n");

    // After three unanswered ARP requests the device's own stack says the host is
    // unreachable; both kinds of socket pass that on as an answer from our address.
    const uint32_t own = ParseAddress(OwnAddressOn("lab0"));
    SetPingGroupRange("0 0");
    for (auto kind : {LinuxIcmpEcho::SocketKind::Raw, LinuxIcmpEcho::SocketKind::Ping}) {
        LinuxIcmpEcho icmp(kind);
        IcmpEcho::Reply reply;
        EXPECT_EQ(icmp.Send(EchoTo(kSilent, 32, 6000), reply), 1);
        EXPECT_EQ(reply.status, IcmpEcho::kDestHostUnreachable);
        EXPECT_EQ(reply.source, own);
        EXPECT_GE(reply.roundTripMs, 500u);  // not at once: after the ARP requests
    }
    SetPingGroupRange("1 0");
}

TEST_F(PingLab, NameMacAndVendorOfLabHosts) {
    ASSERT_TRUE(WaitForNameServer(kNb1)) << "nmbd on nb1 never answered";

    // No reverse DNS for nb1 (the lab's name server does not answer): the NetBIOS name.
    PingTarget t = PingTarget::Resolve("198.51.100.21", true);
    EXPECT_EQ(t.outcome, PingTarget::Outcome::Resolved);
    EXPECT_EQ(t.nameText, "LABPC1");
    EXPECT_EQ(t.macText, "00-0C-29-4C-41-21");
    EXPECT_EQ(t.vendorText, "Vmware");

    // host1 has a name in the lab's hosts file.
    t = PingTarget::Resolve("198.51.100.20", true);
    EXPECT_EQ(t.nameText, "host1.lab");
    EXPECT_EQ(t.macText, "00-00-0C-4C-41-20");
    EXPECT_EQ(t.vendorText, "Cisco");

    ASSERT_TRUE(WaitForNameServer(kNb2)) << "nmbd on nb2 never answered";
    QString computer, group;
    NetbiosNodeName(kNb2, computer, group);
    EXPECT_EQ(computer, "LABPC2");
    EXPECT_EQ(group, "OTHERGROUP");
    NetbiosNodeName(kHost1, computer, group);  // no name server there
    EXPECT_TRUE(computer.isEmpty() && group.isEmpty());

    // The address nobody has: no probe answer, so no further look-ups and no MAC.
    t = PingTarget::Resolve("198.51.100.99", true);
    EXPECT_EQ(t.outcome, PingTarget::Outcome::Resolved);
    EXPECT_TRUE(t.nameText.isEmpty() && t.macText.isEmpty());
}

TEST_F(PingLab, ArpOnTheWireAndThroughTheKernel) {
    struct Case {
        LinuxArpResolver::Method method;
        uint32_t source;
    };
    const uint32_t lab1 = inet_addr("203.0.113.10");
    for (const Case c : {Case{LinuxArpResolver::Method::Packet, lab1}, Case{LinuxArpResolver::Method::Packet, 0},
                         Case{LinuxArpResolver::Method::Kernel, 0}, Case{LinuxArpResolver::Method::Kernel, lab1}}) {
        SCOPED_TRACE(int(c.method));
        LinuxArpResolver arp(c.method);
        uint8_t mac[6] = {};
        ASSERT_EQ(arp.SendArp(kHost1, c.source, mac), Error());
        EXPECT_EQ(MacToText(mac), "00-00-0C-4C-41-20");
        ASSERT_EQ(arp.SendArp(kNb2, c.source, mac), Error());
        EXPECT_EQ(MacToText(mac), "08-00-09-4C-41-22");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(arp.SendArp(kSilent, c.source, mac), Error::Documented(ArpResolver::kErrorBadNetName));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    }
    uint8_t mac[6] = {};
    EXPECT_EQ(arp_.SendArp(kHost1, inet_addr("198.51.100.250"), mac), Error());  // not ours: the route picks
    EXPECT_EQ(arp_.SendArp(0, 0, mac), Error::Documented(ArpResolver::kErrorInvalidParameter));
}

TEST_F(PingLab, ManyNeighboursAtOnceEachGetTheirOwnAnswer) {
    // As a scan asks: the lab's hosts, several times each, and addresses nobody has, all
    // at once, half of them from lab1's address.
    struct Ask {
        uint32_t address;
        const char* mac;  // nullptr: nobody answers
    };
    std::vector<Ask> asks;
    for (int i = 0; i < 4; ++i) {
        asks.push_back({kHost1, "00-00-0C-4C-41-20"});
        asks.push_back({kNb1, "00-0C-29-4C-41-21"});
        asks.push_back({kNb2, "08-00-09-4C-41-22"});
    }
    for (int last = 91; last <= 98; ++last) {
        asks.push_back({inet_addr(("198.51.100." + std::to_string(last)).c_str()), nullptr});
    }
    const uint32_t lab1 = inet_addr("203.0.113.10");
    // The kernel twice: first it must ask the network, then the hosts are in its table
    // while the silent addresses are still being asked for.
    for (const auto method :
         {LinuxArpResolver::Method::Kernel, LinuxArpResolver::Method::Kernel, LinuxArpResolver::Method::Packet}) {
        SCOPED_TRACE(int(method));
        LinuxArpResolver arp(method);
        std::vector<Error> errors(asks.size());
        std::vector<std::array<uint8_t, 6>> macs(asks.size());
        const auto start = std::chrono::steady_clock::now();
        {
            std::vector<std::jthread> threads;
            for (size_t i = 0; i < asks.size(); ++i) {
                threads.emplace_back(
                    [&, i] { errors[i] = arp.SendArp(asks[i].address, i % 2 == 0 ? 0 : lab1, macs[i].data()); });
            }
        }
        // One bounded wait for all of them, not one after another.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        for (size_t i = 0; i < asks.size(); ++i) {
            SCOPED_TRACE(i);
            if (asks[i].mac != nullptr) {
                EXPECT_EQ(errors[i], Error());
                EXPECT_EQ(MacToText(macs[i].data()).toStdString(), asks[i].mac);
            } else {
                EXPECT_EQ(errors[i], Error::Documented(ArpResolver::kErrorBadNetName));
            }
        }
    }
}

TEST_F(PingLab, HostNameShowsItsDottedAddressAndCountFourSendsFour) {
    const int before = EchoesReceivedBy("host1");
    QString out, err;
    ASSERT_EQ(Command({"host1.lab", "-n", "4"}, out, err), 0) << err.toStdString();
    const QStringList lines = out.split('\n');
    ASSERT_GE(lines.size(), 8) << out.toStdString();
    EXPECT_EQ(lines[0], "Name: 198.51.100.20");
    EXPECT_EQ(lines[1], "MAC: 00-00-0C-4C-41-20");
    EXPECT_EQ(lines[2], "Vendor: Cisco");
    for (int i = 3; i < 7; ++i) {
        EXPECT_TRUE(lines[i].startsWith("Reply from 198.51.100.20: bytes=32 ")) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[7].startsWith("Tx: 4 Rx: 4 Lost: 0 ")) << lines[7].toStdString();
    // The probe before the run, then exactly four.
    EXPECT_EQ(EchoesReceivedBy("host1") - before, 5);

    const int again = EchoesReceivedBy("host1");
    ASSERT_EQ(Command({"198.51.100.20", "-n", "4", "--no-resolve", "-l", "1024"}, out, err), 0);
    EXPECT_EQ(EchoesReceivedBy("host1") - again, 4);
}

TEST_F(PingLab, BroadcastsAreAnsweredAndARefusedRequestIsOnlyLost) {
    // host1 alone answers broadcasts; lab0's subnet is 198.51.100.0/25.
    ASSERT_TRUE(RunIn("host1", {"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_broadcasts=0"}));
    QString out, err;
    EXPECT_EQ(Command({"198.51.100.127", "-n", "2", "--no-resolve"}, out, err), 0) << err.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^(Reply from 198\.51\.100\.20: bytes=32 \S+ TTL=64\n){2}Tx: 2 Rx: 2 Lost: 0 )")
                    .match(out)
                    .hasMatch())
        << out.toStdString();
    SetPingGroupRange("0 0");
    for (const auto kind : kBothKinds) {
        SCOPED_TRACE(int(kind));
        LinuxIcmpEcho icmp(kind);
        IcmpEcho::Reply reply;
        EXPECT_EQ(icmp.Send(EchoTo(inet_addr("198.51.100.127"), 32, 2000), reply), 1);
        EXPECT_EQ(reply.status, IcmpEcho::kSuccess);
        EXPECT_EQ(reply.source, kHost1);
    }

    // A prohibit route refuses each request on its way out (EACCES), as a firewall rule
    // does (EPERM): every echo is lost and the run goes on; the socket is fine.
    ASSERT_TRUE(RunIn("", {"ip", "route", "add", "prohibit", "198.51.100.77/32"}));
    EXPECT_EQ(Command({"198.51.100.77", "-n", "3", "--no-resolve"}, out, err), 1);
    EXPECT_EQ(out,
              "Request timed out.\nRequest timed out.\nRequest timed out.\nTx: 3 Rx: 0 Lost: 3 Min: 0 Max: 0 Avg: 0\n");
    EXPECT_EQ(err, "");
    for (const auto kind : kBothKinds) {
        SCOPED_TRACE(int(kind));
        LinuxIcmpEcho icmp(kind);
        IcmpEcho::Reply reply;
        EXPECT_EQ(icmp.Send(EchoTo(inet_addr("198.51.100.77"), 32, 1000), reply), 0);
        EXPECT_EQ(reply.status, IcmpEcho::kGeneralFailure);
        EXPECT_EQ(reply.systemError, Error::System(EACCES));
        EXPECT_FALSE(reply.socketRefused);
    }
    SetPingGroupRange("1 0");
}

TEST_F(PingLab, NoArpForAHostBehindTheRouter) {
    const uint32_t router = inet_addr("203.0.113.1");
    uint32_t gateway = 1;
    EXPECT_EQ(ipHelper_.GetRouteGateway(kHost1, gateway), Error());
    EXPECT_EQ(gateway, 0u);
    EXPECT_EQ(ipHelper_.GetRouteGateway(inet_addr("203.0.113.130"), gateway), Error());
    EXPECT_EQ(gateway, router);
    ASSERT_TRUE(RunIn("", {"ip", "route", "add", "unreachable", "203.0.113.201/32"}));
    EXPECT_TRUE(ipHelper_.GetRouteGateway(inet_addr("203.0.113.201"), gateway));  // no way there
    EXPECT_EQ(gateway, 0u);

    // The router answers for 203.0.113.129 behind it, and would answer an ARP request for
    // it too (with its own MAC): the MAC box stays empty since nobody asks.
    ASSERT_TRUE(RunIn("net", {"ip", "addr", "add", "203.0.113.129/32", "dev", "lo"}));
    const PingTarget t = PingTarget::Resolve("203.0.113.129", true);
    EXPECT_EQ(t.outcome, PingTarget::Outcome::Resolved);
    EXPECT_EQ(t.macText, "");
    EXPECT_EQ(t.vendorText, "");
    // On our own link the MAC still comes.
    EXPECT_EQ(PingTarget::Resolve("198.51.100.20", true).macText, "00-00-0C-4C-41-20");
}

TEST_F(PingLab, CancelEndsTheWaitAndTimeOutZeroReadsTheQueuedAnswer) {
    SetPingGroupRange("0 0");
    // An answer is queued by the time the request is out: a time-out of 0 still sees it.
    for (const auto kind : kBothKinds) {
        SCOPED_TRACE(int(kind));
        LinuxIcmpEcho icmp(kind);
        IcmpEcho::Reply first;
        ASSERT_EQ(icmp.Send(EchoTo(kHost1, 32, 1000), first), 1);  // host1's MAC is known from here on
        int replies = 0;
        for (int i = 0; i < 10; ++i) {
            IcmpEcho::Reply reply;
            replies += icmp.Send(EchoTo(kHost1, 32, 0), reply);
        }
        EXPECT_GE(replies, 8);
    }

    // host1 keeps silent; a wait of an hour ends when the cancel descriptor is set.
    ASSERT_TRUE(RunIn("host1", {"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"}));
    for (const auto kind : kBothKinds) {
        SCOPED_TRACE(int(kind));
        LinuxIcmpEcho icmp(kind);
        WakeEvent cancel;
        IcmpEcho::Request request = EchoTo(kHost1, 32, 3600 * 1000);
        request.cancelFd = cancel.Fd();
        std::jthread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancel.Set();
        });
        const auto start = std::chrono::steady_clock::now();
        IcmpEcho::Reply reply;
        EXPECT_EQ(icmp.Send(request, reply), 0);
        EXPECT_EQ(reply.status, IcmpEcho::kRequestTimedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    }
    SetPingGroupRange("1 0");
}

TEST_F(PingLab, OnlyThePingedHostsAnswerCountsAndDelaysAreMeasured) {
    SetPingGroupRange("0 0");
    // Another address answers for host1, with our identifier and sequence: no reply.
    ASSERT_TRUE(AnswerForHost1({"--from", "198.51.100.21"}));
    for (const auto kind : kBothKinds) {
        SCOPED_TRACE(int(kind));
        LinuxIcmpEcho icmp(kind);
        IcmpEcho::Reply reply;
        EXPECT_EQ(icmp.Send(EchoTo(kHost1, 32, 500), reply), 0);
        EXPECT_EQ(reply.status, IcmpEcho::kRequestTimedOut);
    }

    // host1 itself, 20 ms late, give or take 2: the round trip shows it.
    ASSERT_TRUE(AnswerForHost1({"--delay", "20", "--jitter", "2"}));
    for (const auto kind : kBothKinds) {
        SCOPED_TRACE(int(kind));
        LinuxIcmpEcho icmp(kind);
        for (int i = 0; i < 5; ++i) {
            IcmpEcho::Reply reply;
            ASSERT_EQ(icmp.Send(EchoTo(kHost1, 64, 2000), reply), 1);
            EXPECT_EQ(reply.source, kHost1);
            EXPECT_EQ(reply.dataSize, 64);
            EXPECT_GE(reply.roundTripMs, 18u);
            // Far below the 2000 ms wait; a loaded machine (sanitizers, labs side by
            // side) adds tens of milliseconds to the responder's 20.
            EXPECT_LE(reply.roundTripMs, 400u);
        }
    }
    SetPingGroupRange("1 0");
}

namespace {

struct UserRun {
    int exitCode = -1;  // -1: killed, or still running at the bound
    QString out;
    QString err;
};

// PROGRAM ARGS... as the ordinary user nobody, without any capability (setpriv), with
// `home` as its program folder and `extra` added to the environment. A run that has not
// ended after a minute is ended and counts as failed.
UserRun AsNobody(const QString& program, const QStringList& args, const QString& home, const QStringList& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVINET_HOME", home);
    env.insert("HOME", home);
    env.remove("XDG_RUNTIME_DIR");
    // The leak checker of a sanitized build cannot run as another user.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    for (const QString& pair : extra) {
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start("setpriv", QStringList{"--reuid", QString::number(kNobody), "--regid", QString::number(kNobody),
                                         "--clear-groups", "--inh-caps=-all", "--", program} +
                                 args);
    UserRun run;
    if (process.waitForFinished(60000)) {
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    } else {
        process.kill();
        process.waitForFinished(5000);
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

// An ordinary user (nobody, without any capability) pings host1 with `corvinet ping` and
// through the page's runner, each in a process of its own. While net.ipv4.ping_group_range
// admits the user's group the echoes go out over the ping socket. Once it leaves the group
// out, the kernel refuses the socket: one message says why, and the run ends, also a loop
// that only the refusal can end; nothing reaches host1.
TEST_F(PingLab, AnOrdinaryUserRefusedThePingSocketIsToldOnceAndTheRunEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(chown(home.toLocal8Bit().constData(), kNobody, kNobody), 0);
    ASSERT_TRUE(RunIn("host1", {"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=0"}));  // host1 answers

    struct Case {
        const char* range;
        bool admitted;
    };
    for (const Case c : {Case{"65534 65534", true}, Case{"0 0", false}}) {
        SCOPED_TRACE(c.range);
        SetPingGroupRange(c.range);
        const int before = EchoesReceivedBy("host1");

        const QStringList count = c.admitted ? QStringList{"-n", "2"} : QStringList{"-t"};
        const UserRun command =
            AsNobody(CORVINET_PROGRAM, QStringList{"ping", "198.51.100.20", "--no-resolve"} + count, home);
        if (c.admitted) {
            EXPECT_EQ(command.exitCode, 0) << command.err.toStdString();
            EXPECT_TRUE(QRegularExpression(R"(^(Reply from 198\.51\.100\.20: bytes=32 \S+ TTL=64\n){2})"
                                           R"(Tx: 2 Rx: 2 Lost: 0 )")
                            .match(command.out)
                            .hasMatch())
                << command.out.toStdString();
            EXPECT_EQ(command.err, "");
        } else {
            EXPECT_EQ(command.exitCode, 1) << "the loop never ended";
            EXPECT_EQ(command.out, "");
            EXPECT_EQ(command.err, QString("corvinet ping: ") + PingText::kIcmpRefused + "\n");
        }

        const UserRun page = AsNobody(QCoreApplication::applicationFilePath(), {"--gtest_filter=PingLab.InnerPagePing"},
                                      home, {QString(kInnerPage) + "=" + (c.admitted ? "count" : "loop")});
        ASSERT_EQ(page.exitCode, 0) << page.out.toStdString() << page.err.toStdString();
        QStringList shown;
        for (const QString& line : page.out.split('\n')) {
            if (line.startsWith("page: ")) {
                shown.append(line.mid(6));
            }
        }
        if (c.admitted) {
            EXPECT_EQ(shown, QStringList({"button Ping", "Tx: 2 Rx: 2"}));
        } else {
            EXPECT_EQ(shown, QStringList({QString("box ") + PingText::kIcmpRefused, "button Ping", "Tx: 0 Rx: 0"}));
        }
        EXPECT_EQ(EchoesReceivedBy("host1") - before, c.admitted ? 4 : 0);
    }
    SetPingGroupRange("1 0");
}

// The page's run of the case above, as the ordinary user it starts; skipped otherwise.
// Prints what the page showed: its message boxes, the button's caption and the counters.
TEST_F(PingLab, InnerPagePing) {
    if (!qEnvironmentVariableIsSet(kInnerPage)) {
        GTEST_SKIP() << "run by AnOrdinaryUserRefusedThePingSocketIsToldOnceAndTheRunEnds";
    }
    ASSERT_NE(geteuid(), 0u);
    const int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    ASSERT_LT(raw, 0) << "this user may open a raw socket";
    // The page offers these while its history is empty: lab addresses, not public names.
    StringSetting("Options", "PingDefaultHost1", "").Set("198.51.100.21");
    StringSetting("Options", "PingDefaultHost2", "").Set("198.51.100.22");
    EventHub hub;
    ToolPageTable table;
    table.RegisterPage(kCmdPing, QIcon(), "Ping", ToolPageTable::kHideBar | ToolPageTable::kShowBar, nullptr);
    CDlgPing page(table, hub);
    page.findChild<QComboBox*>("address")->setEditText("198.51.100.20");
    page.findChild<QCheckBox*>("resolve")->setChecked(false);
    const bool loop = qEnvironmentVariable(kInnerPage) == "loop";
    page.findChild<QRadioButton*>(loop ? "loopMode" : "countMode")->setChecked(true);
    page.findChild<QSpinBox*>("count")->setValue(2);
    page.findChild<QPushButton*>("ping")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Runner().Busy(); }, 30000)) << "the run never ended";
    QCoreApplication::processEvents();
    for (const FakeUiServices::Box& box : platform_.ui.boxes) {
        printf("page: box %s\n", qPrintable(box.text));
    }
    printf("page: button %s\n", qPrintable(page.findChild<QPushButton*>("ping")->text()));
    printf("page: Tx: %u Rx: %u\n", page.Runner().Engine().tx, page.Runner().Engine().rx);
    fflush(stdout);
}
