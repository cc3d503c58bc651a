#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <vector>

#include "LabEnvironment.h"
#include "LinuxShareService.h"
#include "RedirProtocol.h"
#include "ScopedPlatform.h"

// The share lab's fixture and helpers, shared by the redirector's and the share page's lab
// tests.
// The users of tests/lab/parts/shares.sh.
inline const QString kAlicePassword = QString::fromUtf8("Wonder land ü€");
inline const QString kBobPassword = "Bob's-pw 1";

// corvinet-redir, started by LinuxShareService as the programs start it, with this test's
// own runtime, configuration, home and program folders; libsmbclient (in the daemon and in
// this process) reads the client configuration from that home, which keeps its caches and
// logs in the test's folder too. The platform's share slot is that service, as in the
// programs.
class ShareLab : public ::testing::Test {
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
        QFile conf(ClientConf());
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
        for (const char* server : {"203.0.113.74", "203.0.113.75"}) {
            ASSERT_TRUE(WaitForPort(server, 445)) << "smbd does not listen on " << server;
        }
    }

    void TearDown() override { StopDaemon(SIGTERM); }

    QString ClientConf() const { return home_.filePath("home/.smb/smb.conf"); }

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

    // The running daemon's pid, from the control socket's peer credentials; 0 without one.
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

    // Ends the daemon with `signal` and waits until it is gone.
    static void StopDaemon(int signal) {
        const pid_t pid = DaemonPid();
        if (pid <= 0) {
            return;
        }
        kill(pid, signal);
        for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) {
            QThread::msleep(50);
            waitpid(pid, nullptr, WNOHANG);  // it is no child of ours (started detached); harmless
        }
        EXPECT_NE(kill(pid, 0), 0) << "corvinet-redir did not end";
    }

    // smbclient's command `command` on //server/share as alice; its standard output.
    QByteArray Smbclient(const QString& share, const QString& command, bool* ok = nullptr) {
        QProcess smbclient;
        smbclient.start("smbclient", {"-s", ClientConf(), share, "-U", "alice%" + kAlicePassword, "-c", command});
        const bool finished = smbclient.waitForFinished(20000);
        if (ok != nullptr) {
            *ok = finished && smbclient.exitStatus() == QProcess::NormalExit && smbclient.exitCode() == 0;
        }
        return smbclient.readAllStandardOutput() + smbclient.readAllStandardError();
    }

    std::vector<ShareService::Connection> Listed() {
        std::vector<ShareService::Connection> list;
        EXPECT_FALSE(service_.List(list));
        return list;
    }

    LabEnvironment lab_;
    QTemporaryDir home_;
    ScopedPlatform platform_;
    LinuxShareService service_{CORVINET_REDIR};
};

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The files of a lab folder and their bytes, once `count` are there (bounded wait: the
// server hands each job to its print command when the job is closed).
inline std::map<QString, QByteArray> FilesOnceThere(const QString& folder, size_t count) {
    std::map<QString, QByteArray> files;
    for (int i = 0; i < 400 && files.size() < count; ++i) {
        if (i > 0) {
            QThread::msleep(50);
        }
        files.clear();
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
            files[info.fileName()] = ReadAll(info.filePath());
        }
    }
    return files;
}
