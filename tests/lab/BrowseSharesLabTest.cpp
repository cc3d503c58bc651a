#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <map>

#include "ExitCode.h"
#include "LabEnvironment.h"
#include "LinuxShareService.h"
#include "RedirProtocol.h"
#include "ScopedPlatform.h"
#include "ShareCommand.h"

namespace {

// `corvinet share browse` against the file servers of tests/lab/parts/shares.sh, through
// corvinet-redir started as the programs start it, with this test's own runtime,
// configuration, home and program folders.
class BrowseSharesLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab_, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_TRUE(QDir(lab_.File("shares/smb1")).exists()) << "the lab has no file servers (smbd missing?)";
        ASSERT_TRUE(home_.isValid());
        // libsmbclient keeps its caches and logs where the client configuration says.
        const QString smb = home_.filePath("smb");
        for (const char* sub : {"lock", "state", "cache", "private", "ncalrpc", "pid", "log"}) {
            ASSERT_TRUE(QDir().mkpath(smb + "/" + sub));
        }
        ASSERT_TRUE(QDir().mkpath(home_.filePath("home/.smb")));
        ASSERT_TRUE(QDir().mkpath(home_.filePath("runtime")));
        ASSERT_TRUE(QDir().mkpath(home_.filePath("program")));
        QFile conf(home_.filePath("home/.smb/smb.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QString("[global]\n"
                           "    workgroup = LABGROUP\n"
                           "    lock directory = %1/lock\n"
                           "    state directory = %1/state\n"
                           "    cache directory = %1/cache\n"
                           "    private dir = %1/private\n"
                           "    ncalrpc dir = %1/ncalrpc\n"
                           "    pid directory = %1/pid\n"
                           "    log file = %1/log/client.log\n")
                       .arg(smb)
                       .toUtf8());
        conf.close();
        qputenv("HOME", home_.filePath("home").toUtf8());
        qputenv("XDG_RUNTIME_DIR", home_.filePath("runtime").toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
        qputenv("CORVINET_HOME", home_.filePath("program").toUtf8());
        Platform::Current().shares = &service_;
        ASSERT_TRUE(WaitForPort("203.0.113.74", 445)) << "smbd does not listen";
    }

    void TearDown() override { StopDaemon(); }

    static bool WaitForPort(const char* address, int port) {
        for (int i = 0; i < 150; ++i) {
            QProcess probe;
            probe.start("bash", {"-c", QString("exec 3<>/dev/tcp/%1/%2").arg(address).arg(port)});
            if (probe.waitForFinished(2000) && probe.exitCode() == 0) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    // Ends the daemon that the command started (found by the control socket's peer) and
    // waits until it is gone.
    static void StopDaemon() {
        const QByteArray path = QFile::encodeName(RedirProtocol::ControlSocketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool found = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                           getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
        close(fd);
        if (!found || peer.pid <= 0) {
            return;
        }
        kill(peer.pid, SIGTERM);
        for (int i = 0; i < 200 && kill(peer.pid, 0) == 0; ++i) {
            QThread::msleep(50);
            waitpid(peer.pid, nullptr, WNOHANG);
        }
        EXPECT_NE(kill(peer.pid, 0), 0) << "corvinet-redir did not end";
    }

    int Run(const QStringList& args) {
        out_.clear();
        err_.clear();
        QTextStream o(&out_), e(&err_);
        const int status = RunShareCommand(args, o, e);
        o.flush();
        e.flush();
        return status;
    }

    LabEnvironment lab_;
    QTemporaryDir home_;
    ScopedPlatform platform_;
    LinuxShareService service_{CORVINET_REDIR};
    QString out_, err_;
};

// What a server shares, as the Browse Shares list shows it: the folders and printers by
// their UNC names, the one the share list holds marked, the hidden and IPC shares left out.
TEST_F(BrowseSharesLab, AServersFoldersAndPrintersWithoutItsHiddenShares) {
    QFile map(QDir(home_.filePath("program")).filePath("map.txt"));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("Alice|\\\\LABSMB1\\alice|2|0|\n");
    map.close();

    ASSERT_EQ(Run({"browse", "\\\\labsmb1", "--json"}), kExitOk) << err_.toStdString();
    std::map<QString, std::pair<QString, bool>> rows;  // name: type, listed
    for (const QJsonValue& row : QJsonDocument::fromJson(out_.toUtf8()).array()) {
        const QJsonObject o = row.toObject();
        rows[o["name"].toString()] = {o["type"].toString(), o["listed"].toBool()};
    }
    const std::map<QString, std::pair<QString, bool>> expected = {
        {"\\\\labsmb1\\alice", {"folder", true}},        {"\\\\labsmb1\\public", {"folder", false}},
        {"\\\\labsmb1\\bob", {"folder", false}},         {"\\\\labsmb1\\print", {"printer", false}},
        {"\\\\labsmb1\\aliceprint", {"printer", false}},
    };
    EXPECT_EQ(rows, expected) << out_.toStdString();

    // A server that does not answer is the redirector's error, and no rows.
    EXPECT_EQ(Run({"browse", "//203.0.113.79"}), kExitFailed);
    EXPECT_TRUE(out_.isEmpty());
    EXPECT_TRUE(err_.startsWith("corvinet share: \\\\203.0.113.79: ")) << err_.toStdString();
}

}  // namespace
