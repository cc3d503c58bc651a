#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "LabEnvironment.h"
#include "LinuxShareService.h"
#include "RedirProtocol.h"
#include "ScopedPlatform.h"
#include "ServerGroupCache.h"
#include "ShareList.h"

namespace {

using Kind = ShareService::Kind;

// alice of tests/lab/parts/shares.sh.
const QString kAlicePassword = QString::fromUtf8("Wonder land ü€");

// `corvinet share watch` over corvinet-redir, both as the programs start them, with this
// test's own runtime, configuration, home and program folders, while smb1's smbd is
// stopped and started again.
class ShareWatchLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab_, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_TRUE(QDir(lab_.File("shares/smb1")).exists()) << "the lab has no file servers (smbd missing?)";
        ASSERT_TRUE(home_.isValid());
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
        ASSERT_TRUE(WaitForPort(true)) << "smbd does not listen on smb1";
    }

    void TearDown() override {
        if (watch_.state() != QProcess::NotRunning) {
            watch_.kill();
            watch_.waitForFinished(5000);
        }
        StopDaemon();
    }

    // Whether smb1 takes (`open`) or refuses connections on port 445, waited for 30 s at most.
    static bool WaitForPort(bool open) {
        const QDeadlineTimer deadline(30000);
        do {
            QProcess probe;
            probe.start("bash", {"-c", "exec 3<>/dev/tcp/203.0.113.74/445"});
            if (probe.waitForFinished(2000) && (probe.exitCode() == 0) == open) {
                return true;
            }
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return false;
    }

    QString SmbDir() const { return lab_.File("shares/smb1"); }

    // smb1's smbd ends; the lab's own record of its peers keeps the old pid, which is gone.
    void StopSmbd() {
        QFile pidFile(SmbDir() + "/pid/smbd.pid");
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << pidFile.fileName().toStdString();
        const pid_t pid = pidFile.readAll().trimmed().toInt();
        ASSERT_GT(pid, 1);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        ASSERT_TRUE(WaitForPort(false)) << "smbd still answers";
    }

    // smbd again as parts/shares.sh starts it; the lab ends it with its other peers.
    void StartSmbd() {
        const QString dir = SmbDir();
        qint64 pid = 0;
        ASSERT_TRUE(QProcess::startDetached("ip",
                                            {"netns", "exec", lab_.name + "-smb1", "smbd", "--foreground",
                                             "--configfile=" + dir + "/smb.conf", "--log-basename=" + dir + "/log"},
                                            {}, &pid));
        QFile peers(lab_.File("peers"));
        ASSERT_TRUE(peers.open(QIODevice::Append));
        peers.write(QByteArray::number(pid) + "\n");
        peers.close();
        ASSERT_TRUE(WaitForPort(true)) << "smbd did not come back";
    }

    static pid_t DaemonPid() {
        const QByteArray path = QFile::encodeName(RedirProtocol::ControlSocketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
        close(fd);
        return ok ? peer.pid : 0;
    }

    static void StopDaemon() {
        const pid_t pid = DaemonPid();
        if (pid <= 0) {
            return;
        }
        kill(pid, SIGTERM);
        for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) {
            QThread::msleep(50);
            waitpid(pid, nullptr, WNOHANG);
        }
    }

    // Reads the watch's output until a line holds every one of `words`, for at most
    // `seconds`; the output read so far goes to `seen`.
    bool WaitForLine(const QStringList& words, int seconds) {
        const QDeadlineTimer deadline(seconds * 1000);
        while (!deadline.hasExpired()) {
            while (watch_.canReadLine()) {
                const QString line = QString::fromUtf8(watch_.readLine());
                seen_ += line;
                if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return line.contains(w); })) {
                    return true;
                }
            }
            if (watch_.state() == QProcess::NotRunning) {
                return false;
            }
            watch_.waitForReadyRead(500);
        }
        return false;
    }

    QStringList NetworkFolder() {
        return QDir(service_.NetworkFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    std::vector<QString> Held() {
        std::vector<ShareService::Connection> connections;
        EXPECT_FALSE(service_.List(connections));
        std::vector<QString> locals;
        for (const auto& c : connections) {
            locals.push_back(c.local);
        }
        return locals;
    }

    LabEnvironment lab_;
    QTemporaryDir home_;
    ScopedPlatform platform_;
    LinuxShareService service_{CORVINET_REDIR};
    QProcess watch_;
    QString seen_;
};

// A server whose smbd stops loses its shares: they become Unreachable and leave the
// NETWORK folder. Once smbd is back the guest share comes back with its files; alice's
// share needs her password, which automatic mode does not have, so it stays away.
TEST_F(ShareWatchLab, SharesOfAStoppedServerGoAndComeBackWithIt) {
    ASSERT_FALSE(service_.SetNetworkFolderEnabled(true));
    {
        ShareList list;
        for (const auto& [local, remote] :
             {std::pair{"Alice", "\\\\labsmb1\\alice"}, {"Public", "\\\\labsmb1\\public"}}) {
            ShareEntry e;
            ASSERT_TRUE(e.SetLocalName(local));
            ASSERT_TRUE(e.SetRemoteName(remote));
            list.Append(e);
        }
        ASSERT_FALSE(list.Connect(0, "alice", kAlicePassword, Kind::Folder));
        ASSERT_FALSE(list.Connect(1, "", "", Kind::Folder));
        ASSERT_FALSE(list.Save());
    }
    const QString folder = service_.NetworkFolder();
    ASSERT_EQ(NetworkFolder(), (QStringList{"Alice", "Public"}));

    watch_.start(CORVINET_PROGRAM, {"share", "watch"});
    ASSERT_TRUE(watch_.waitForStarted(10000));
    // Untouched while the server answers.
    EXPECT_FALSE(WaitForLine({"Unreachable"}, 8)) << seen_.toStdString();

    ASSERT_NO_FATAL_FAILURE(StopSmbd());
    // Four refused attempts two seconds apart, at one step every 1.5 s.
    ASSERT_TRUE(WaitForLine({"Alice", "Unreachable"}, 60)) << seen_.toStdString();
    ASSERT_TRUE(seen_.contains("Public") || WaitForLine({"Public", "Unreachable"}, 10)) << seen_.toStdString();
    EXPECT_TRUE(Held().empty());
    EXPECT_TRUE(NetworkFolder().isEmpty());

    ASSERT_NO_FATAL_FAILURE(StartSmbd());
    ASSERT_TRUE(WaitForLine({"Public", "Connected"}, 90)) << seen_.toStdString();
    QFile readme(folder + "/Public/readme.txt");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), "Welcome to LABSMB1\n");
    EXPECT_EQ(Held(), std::vector<QString>{"Public"}) << "alice's share is not connected without her password";

    kill(pid_t(watch_.processId()), SIGINT);
    ASSERT_TRUE(watch_.waitForFinished(30000));
    EXPECT_EQ(watch_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch_.exitCode(), 0) << watch_.readAllStandardError().toStdString();
    ShareList stored;
    ASSERT_TRUE(stored.Load());
    ASSERT_EQ(stored.Entries().size(), 2u);
    EXPECT_EQ(stored.Entries()[0].GetStatus(), ShareEntry::StatusUnreachable);
    EXPECT_EQ(stored.Entries()[1].GetStatus(), ShareEntry::StatusConnected);
}

}  // namespace
