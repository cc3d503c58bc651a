#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "ExitCode.h"
#include "ScanIpCommand.h"
#include "ScopedPlatform.h"

namespace {

struct Outcome {
    int code;
    QString out;
    QString err;
};

Outcome PortsScan(const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = RunPortScanCommand(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

// A TCP listener on a free loopback port, and a second free port nobody listens on.
class Listener {
  public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd_, 64), 0);
        socklen_t length = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t port = 0;

  private:
    int fd_ = -1;
};

class PortScanCommandTest : public ::testing::Test {
  protected:
    PortScanCommandTest() { platform.resolver.addresses["loop.lab"] = inet_addr("127.0.0.1"); }
    ScopedPlatform platform;
};

TEST_F(PortScanCommandTest, NamedHostsOpenPortsWithTheirServiceNames) {
    Listener open;
    // The open port and its neighbours, which nobody holds (or which something else of
    // this machine may hold: only the open one is checked).
    const QString range = QString("%1-%2").arg(open.port - 1).arg(open.port + 1);
    const Outcome text = PortsScan({"loop.lab", "--ports", range, "-w", "1"});
    EXPECT_EQ(text.code, kExitOk) << text.err.toStdString();
    EXPECT_TRUE(text.out.startsWith("127.0.0.1\t")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QString::number(open.port))) << text.out.toStdString();

    const Outcome json = PortsScan({"127.0.0.1", "--ports", QString::number(open.port), "-w", "1", "--json"});
    ASSERT_EQ(json.code, kExitOk);
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["ip"].toString(), "127.0.0.1");
    EXPECT_EQ(rows[0]["tcpOpen"].toArray(), QJsonArray{open.port});
}

TEST_F(PortScanCommandTest, UsageErrorsAndHostsWithoutAnAddress) {
    const struct {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{}, kExitUsage, "name at least one HOST"},
        {{"loop.lab", "--ports", "abc"}, kExitUsage, "no TCP port in 'abc'"},
        {{"loop.lab", "--ports", "1234567890"}, kExitUsage, "no TCP port"},
        {{"loop.lab", "-w", "0"}, kExitUsage, "-w needs a number of seconds"},
        {{"unknown.lab", "--ports", "80"}, kExitFailed, "unknown.lab: no IPv4 address"},
    };
    for (const auto& c : cases) {
        const Outcome o = PortsScan(c.args);
        EXPECT_EQ(o.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(o.err.contains(c.message)) << o.err.toStdString();
        EXPECT_TRUE(o.out.isEmpty());
    }
}

}  // namespace
