#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <thread>

#include "LabEnvironment.h"
#include "LabPlatform.h"
#include "LinuxSocketTable.h"
#include "PortMonitorCommand.h"
#include "PortMonitorEngine.h"
#include "PortMonitorText.h"

namespace {

using Row = SocketTable::Row;

const char kPeer[] = "198.51.100.60";    // ports1 on the lab's switch
const char kNobody[] = "198.51.100.99";  // no host has it

// A socket descriptor that closes itself.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    int get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

  private:
    int fd_;
};

sockaddr_storage Address(int family, const char* text, uint16_t port) {
    sockaddr_storage s{};
    if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&s);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        inet_pton(AF_INET, text, &a->sin_addr);
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&s);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        inet_pton(AF_INET6, text, &a->sin6_addr);
    }
    return s;
}

uint16_t PortOf(const Fd& fd) {
    sockaddr_storage s{};
    socklen_t size = sizeof s;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&s), &size);
    return ntohs(s.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(s).sin_port
                                        : reinterpret_cast<sockaddr_in6&>(s).sin6_port);
}

// A socket bound to address:port (0: any free port), listening when it is TCP; with
// `netns` (a file such as /run/netns/NAME) in that namespace: setns() moves only the
// calling thread, and the socket stays where it was made.
Fd Bound(int family, int type, const char* address, uint16_t port, const QString& netns = {}) {
    int fd = -1;
    auto make = [&] {
        fd = ::socket(family, type | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_storage a = Address(family, address, port);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
            (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
            ::close(fd);
            fd = -1;
        }
    };
    if (netns.isEmpty()) {
        make();
    } else {
        std::thread([&] {
            const int ns = ::open(netns.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
            if (ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0) {
                make();
            }
            if (ns >= 0) {
                ::close(ns);
            }
        }).join();
    }
    EXPECT_GE(fd, 0) << address << ":" << port << " " << strerror(errno);
    return Fd(fd);
}

// A connection from this namespace to address:port; `connected` false leaves it
// connecting (a SYN to nobody).
Fd Connected(const char* address, uint16_t port, bool connected = true) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (connected ? 0 : SOCK_NONBLOCK), 0));
    const sockaddr_storage a = Address(AF_INET, address, port);
    const int r = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof(sockaddr_in));
    EXPECT_TRUE(connected ? r == 0 : (r < 0 && errno == EINPROGRESS))
        << address << ":" << port << " " << strerror(errno);
    return fd;
}

Fd Accepted(const Fd& listener) {
    Fd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_GE(fd.get(), 0);
    return fd;
}

// What a socket's next read says: its bytes, or "error N" (errno), or "end".
std::string ReadOutcome(const Fd& fd) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) {
        return "nothing";
    }
    char data[16];
    const ssize_t n = ::recv(fd.get(), data, sizeof data, 0);
    if (n < 0) {
        return "error " + std::to_string(errno);
    }
    return n == 0 ? "end" : std::string(data, size_t(n));
}

// A row in the form `ss` prints it (unspecified addresses empty, as the page shows them).
QString Endpoint(const QString& protocol, const QString& local, const QString& remote, const QString& state) {
    return QStringList{protocol, local, remote, state}.join(' ');
}

// "addr:port" of `ss`: "[::]:22", "0.0.0.0:*", "*:5353", "127.0.0.1%lo:53".
QString SsEndpoint(const QString& text) {
    const qsizetype colon = text.lastIndexOf(':');
    QString address = text.left(colon).remove('[').remove(']');
    address = address.section('%', 0, 0);
    QString port = text.mid(colon + 1);
    if (address == "*" || address == "0.0.0.0" || address == "::") {
        address.clear();
    }
    return address + ":" + (port == "*" ? "0" : port);
}

// `ss` for one protocol and family: sorted endpoint lines.
QStringList Ss(const QString& protocol, const char* family) {
    QProcess ss;
    ss.start("ss", {"-Hna", protocol == "TCP" ? "-t" : "-u", family});
    EXPECT_TRUE(ss.waitForFinished(10000));
    QStringList lines;
    const QString name = protocol + (QString(family) == "-6" ? "v6" : "");
    for (const QString& line : QString::fromLatin1(ss.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.simplified().split(' ');
        lines.append(Endpoint(name, SsEndpoint(f[3]), SsEndpoint(f[4]), protocol == "TCP" ? f[0] : QString()));
    }
    lines.sort();
    return lines;
}

QString SsState(uint32_t state) {
    static const std::map<uint32_t, QString> names = {
        {SocketTable::kClosed, "UNCONN"},       {SocketTable::kListen, "LISTEN"},
        {SocketTable::kSynSent, "SYN-SENT"},    {SocketTable::kSynReceived, "SYN-RECV"},
        {SocketTable::kEstablished, "ESTAB"},   {SocketTable::kFinWait1, "FIN-WAIT-1"},
        {SocketTable::kFinWait2, "FIN-WAIT-2"}, {SocketTable::kCloseWait, "CLOSE-WAIT"},
        {SocketTable::kClosing, "CLOSING"},     {SocketTable::kLastAck, "LAST-ACK"},
        {SocketTable::kTimeWait, "TIME-WAIT"},
    };
    const auto found = names.find(state);
    return found == names.end() ? "?" : found->second;
}

// The engine's rows of one protocol text, in the form of Ss().
QStringList EngineLines(const PortMonitorEngine& engine, const QString& protocol) {
    QStringList lines;
    for (const Row& row : engine.Rows()) {
        const PortMonitorText::Columns c = PortMonitorText::ColumnsOf(row);
        if (c[0] != protocol) {
            continue;
        }
        const bool tcp = row.protocol == SocketTable::Protocol::Tcp;
        const QString remote = tcp ? c[3] : PortMonitorText::AddressText(row.family, row.remoteAddress);
        lines.append(Endpoint(c[0], c[1] + ":" + QString::number(row.localPort),
                              remote + ":" + QString::number(row.remotePort), tcp ? SsState(row.state) : QString()));
    }
    lines.sort();
    return lines;
}

// The rows' columns as the page shows them, one line each.
QStringList PageLines(const PortMonitorEngine& engine) {
    QStringList lines;
    for (const Row& row : engine.Rows()) {
        lines.append(PortMonitorText::TabLine(row));
    }
    return lines;
}

// The kernel's TCP state of one of our own sockets (TCP_INFO), 0 when it cannot say.
int TcpState(const Fd& fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(fd.get(), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_state : 0;
}

// Waits until `condition` holds: what the other end sends takes its time on a busy
// machine; the bound only ends a test that would wait forever.
bool Eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The index of the established TCP row from local port `localPort` to address:port.
std::optional<size_t> ConnectionRow(const PortMonitorEngine& engine, uint16_t localPort, uint16_t remotePort) {
    for (size_t i = 0; i < engine.Rows().size(); ++i) {
        const Row& r = engine.Rows()[i];
        if (r.protocol == SocketTable::Protocol::Tcp && r.state == SocketTable::kEstablished &&
            r.localPort == localPort && r.remotePort == remotePort) {
            return i;
        }
    }
    return std::nullopt;
}

// Runs `corvinet ports ARGS` in a child process without CAP_NET_ADMIN; its stderr.
QString CommandWithoutNetAdmin(const QStringList& args, int& status) {
    int pipeFds[2];
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        ::syscall(SYS_capget, &header, data);
        const uint32_t bit = 1u << (CAP_NET_ADMIN % 32);
        data[CAP_NET_ADMIN / 32].effective &= ~bit;
        data[CAP_NET_ADMIN / 32].permitted &= ~bit;
        if (::syscall(SYS_capset, &header, data) != 0) {
            ::_exit(99);
        }
        QString out, err;
        QTextStream o(&out), e(&err);
        const int code = RunPortMonitorCommand(args, o, e);
        e.flush();
        const QByteArray text = err.toUtf8();
        [[maybe_unused]] ssize_t written = ::write(pipeFds[1], text.constData(), size_t(text.size()));
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, n);
    }
    ::close(pipeFds[0]);
    ::waitpid(child, &status, 0);
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return QString::fromUtf8(text);
}

class PortMonitorLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab_, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        Platform::Current().sockets = &sockets_;
        peerListener_ = Bound(AF_INET, SOCK_STREAM, kPeer, 80, PeerNamespace());
    }

    QString PeerNamespace() const { return "/run/netns/" + lab_.name + "-ports1"; }

    LabEnvironment lab_;
    LabPlatform platform_;
    LinuxSocketTable sockets_;
    Fd peerListener_;
};

TEST_F(PortMonitorLab, ListenersAndConnectionsAsTheKernelAndSsReportThem) {
    // Sockets in every state this namespace can hold still: listeners on all
    // interfaces (IPv4 and dual-stack IPv6), UDP, connections established, closing
    // either way, and one still connecting.
    const Fd listener = Bound(AF_INET, SOCK_STREAM, "0.0.0.0", 0);
    const Fd listener6 = Bound(AF_INET6, SOCK_STREAM, "::", 0);
    const Fd udp = Bound(AF_INET, SOCK_DGRAM, "0.0.0.0", 0);
    const Fd udp6 = Bound(AF_INET6, SOCK_DGRAM, "::", 0);
    const Fd http = Connected(kPeer, 80);
    const Fd httpPeer = Accepted(peerListener_);
    Fd peerClosed = Connected(kPeer, 80);  // the peer closes first: CLOSE-WAIT here
    Accepted(peerListener_).Close();
    Fd weClosed = Connected(kPeer, 80);  // we close first, the peer does not: FIN-WAIT-2
    const Fd weClosedPeer = Accepted(peerListener_);
    ::shutdown(weClosed.get(), SHUT_WR);
    const Fd connecting = Connected(kNobody, 80, false);
    // The FINs arrive: the peer's makes CLOSE-WAIT here, the ACK of ours FIN-WAIT-2.
    ASSERT_TRUE(Eventually([&] { return TcpState(peerClosed) == TCP_CLOSE_WAIT; }));
    ASSERT_TRUE(Eventually([&] { return TcpState(weClosed) == TCP_FIN_WAIT2; }));

    PortMonitorEngine engine;
    engine.Refresh();
    for (const char* protocol : {"TCP", "UDP"}) {
        for (const char* family : {"-4", "-6"}) {
            const QString name = QString(protocol) + (QString(family) == "-6" ? "v6" : "");
            EXPECT_EQ(EngineLines(engine, name), Ss(protocol, family)) << name.toStdString();
        }
    }

    // As the page shows them.
    const QStringList lines = PageLines(engine);
    const QString port = QString::number(PortOf(listener));
    EXPECT_TRUE(lines.contains("TCP\t\t" + port + "\t\t0\tListen")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("TCPv6\t\t" + QString::number(PortOf(listener6)) + "\t\t0\tListen"));
    EXPECT_TRUE(lines.contains("UDP\t\t" + QString::number(PortOf(udp)) + "\t\t\t"));
    const QString httpLine = QString("\t%1\t80 (http)\tEstablish").arg(kPeer);
    EXPECT_EQ(lines.filter(httpLine).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QString("\t%1\t80 (http)\tCLOSE_WAIT").arg(kPeer)).size(), 1);
    EXPECT_EQ(lines.filter(QString("\t%1\t80 (http)\tFIN_WAIT2").arg(kPeer)).size(), 1);
    EXPECT_EQ(lines.filter(QString("\t%1\t80 (http)\tSyn_sent").arg(kNobody)).size(), 1);

    // The page's order: TCP, TCPv6, UDP, UDPv6, each in ascending endpoints.
    const auto& rows = engine.Rows();
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return PortMonitorText::ProtocolText(a) < PortMonitorText::ProtocolText(b);
    }));
}

TEST_F(PortMonitorLab, DisconnectResetsThePeerAndTheRowGoes) {
    const Fd connection = Connected(kPeer, 80);
    const Fd peer = Accepted(peerListener_);
    const Fd other = Connected(kPeer, 80);
    const Fd otherPeer = Accepted(peerListener_);
    PortMonitorEngine engine;
    engine.Refresh();
    const std::optional<size_t> row = ConnectionRow(engine, PortOf(connection), 80);
    ASSERT_TRUE(row);
    const size_t before = engine.Rows().size();

    // The page's Disconnect resets the chosen row's connection, then takes the row out.
    const Row chosen = engine.Rows()[*row];
    EXPECT_EQ(PortMonitorEngine::Disconnect(chosen, PortMonitorEngine::Match::WholeEndpoint).result,
              PortMonitorEngine::DisconnectResult::Done);
    EXPECT_EQ(engine.RemoveRow(chosen), row);
    EXPECT_EQ(engine.Rows().size(), before - 1);
    EXPECT_FALSE(ConnectionRow(engine, PortOf(connection), 80));
    EXPECT_EQ(ReadOutcome(peer), "error " + std::to_string(ECONNRESET));

    engine.Refresh();
    EXPECT_FALSE(ConnectionRow(engine, PortOf(connection), 80));
    EXPECT_TRUE(ConnectionRow(engine, PortOf(other), 80)) << "only the chosen connection goes";
    ASSERT_EQ(::send(otherPeer.get(), "x", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(ReadOutcome(other), "x");
}

TEST_F(PortMonitorLab, DisconnectOfAClosedConnectionSaysItIsNotConnected) {
    Fd connection = Connected(kPeer, 80);
    Fd peer = Accepted(peerListener_);
    const uint16_t localPort = PortOf(connection);
    PortMonitorEngine engine;
    engine.Refresh();
    const std::optional<size_t> row = ConnectionRow(engine, localPort, 80);
    ASSERT_TRUE(row);
    peer.Close();
    connection.Close();
    // Closed both ways: nothing of it is left here but, at most, its TIME-WAIT.
    ASSERT_TRUE(Eventually([&] {
        QProcess ss;
        ss.start("ss", {"-Htan"});
        if (!ss.waitForFinished(10000)) {
            return false;
        }
        const QStringList rows = QString::fromLatin1(ss.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return std::none_of(rows.begin(), rows.end(), [&](const QString& row) {
            const QStringList f = row.simplified().split(' ');
            return f.size() >= 4 && f[0] != "TIME-WAIT" && SsEndpoint(f[3]).endsWith(":" + QString::number(localPort));
        });
    }));

    EXPECT_EQ(PortMonitorEngine::Disconnect(engine.Rows()[*row], PortMonitorEngine::Match::WholeEndpoint).result,
              PortMonitorEngine::DisconnectResult::NotConnected);
    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_EQ(RunPortMonitorCommand({"--disconnect", kPeer, QString::number(localPort)}, o, e), 1);
    e.flush();
    EXPECT_EQ(err, "corvinet ports: Error closing connection,the port is not connected\n");
}

TEST_F(PortMonitorLab, WithoutTheRightToDestroyTheConnectionStays) {
    const Fd connection = Connected(kPeer, 80);
    const Fd peer = Accepted(peerListener_);
    const uint16_t localPort = PortOf(connection);

    int status = 0;
    const QString err = CommandWithoutNetAdmin({"--disconnect", kPeer, QString::number(localPort)}, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "corvinet ports: Error closing connection. Disconnect needs root\n");

    PortMonitorEngine engine;
    engine.Refresh();
    EXPECT_TRUE(ConnectionRow(engine, localPort, 80));
    ASSERT_EQ(::send(peer.get(), "y", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(ReadOutcome(connection), "y");

    // With the right, the same command resets it.
    QString out, err2;
    QTextStream o(&out), e(&err2);
    EXPECT_EQ(RunPortMonitorCommand({"--disconnect", kPeer, QString::number(localPort)}, o, e), 0);
    EXPECT_EQ(ReadOutcome(peer), "error " + std::to_string(ECONNRESET));
}

}  // namespace
