#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>

#include "LabEnvironment.h"
#include "LinuxShareService.h"
#include "RedirProtocol.h"
#include "ShareConnections.h"

namespace {

using Kind = ShareService::Kind;

// The users of tests/lab/parts/shares.sh.
const QString kAlicePassword = QString::fromUtf8("Wonder land ü€");
const QString kBobPassword = "Bob's-pw 1";

// corvinet-redir, started by LinuxShareService as the programs start it, with this test's
// own runtime, configuration and home folders; libsmbclient (in the daemon and in this
// process) reads the client configuration from that home, which keeps its caches and
// logs in the test's folder too.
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
    LinuxShareService service_{CORVINET_REDIR};
};

// Alice connects her folder through the daemon; then the connections' file calls write a
// file that smbclient reads on the server, read one that smbclient wrote, and change the
// folder as a file manager would.
TEST_F(ShareLab, TheRightUserConnectsAndFilesGoBothWays) {
    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    ASSERT_FALSE(service_.Connect("Hidden", "\\\\LABSMB1\\hidden$\\", "LABGROUP\\alice", kAlicePassword, Kind::Folder));
    ASSERT_FALSE(service_.Connect("Public", "\\\\labsmb1\\public", "", "", Kind::Folder)) << "as a guest";
    ASSERT_FALSE(service_.Connect("Printer", "\\\\labsmb1\\print", "", "", Kind::Printer));
    ASSERT_FALSE(service_.Connect("Data", "\\\\203.0.113.75\\data", "alice", kAlicePassword, Kind::Folder));
    const std::vector<ShareService::Connection> list = Listed();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].local, "Alice");
    EXPECT_EQ(list[0].remote, "\\\\labsmb1\\alice");
    EXPECT_EQ(list[0].user, "alice");
    EXPECT_EQ(list[0].kind, Kind::Folder);
    EXPECT_EQ(list[1].user, "LABGROUP\\alice");
    EXPECT_EQ(list[2].user, "");
    EXPECT_EQ(list[3].kind, Kind::Printer);
    EXPECT_EQ(service_.Connect("alice", "\\\\labsmb1\\public", "", "", Kind::Folder),
              Error::Documented(ShareService::kErrorAlreadyAssigned))
        << "local names are compared without regard to case";
    for (const char* local : {"ALICE", "Hidden", "Public", "Printer", "Data"}) {
        EXPECT_FALSE(service_.Disconnect(local, false)) << local;
    }
    EXPECT_EQ(service_.Disconnect("Alice", false), Error::Documented(ShareService::kErrorNotConnected));
    EXPECT_TRUE(Listed().empty());

    // The file calls, in this process.
    ShareConnections shares;
    ASSERT_FALSE(shares.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    const std::string name = "/Notes ü #1%.txt";  // characters a URL would read otherwise
    const QByteArray text = "written through corvinet-redir's connection\n";
    uint64_t handle = 0;
    ASSERT_EQ(shares.Create("Alice", name, O_WRONLY | O_TRUNC, 0644, handle), 0);
    ASSERT_EQ(shares.Write("Alice", handle, text.constData(), size_t(text.size()), 0), text.size());
    ASSERT_EQ(shares.Close("Alice", handle), 0);
    QTemporaryDir local;
    const QString fetched = local.filePath("fetched.txt");
    bool ok = false;
    const QByteArray output = Smbclient("//labsmb1/alice", "get \"Notes ü #1%.txt\" \"" + fetched + "\"", &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    QFile file(fetched);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);

    const QString put = local.filePath("put.txt");
    QFile source(put);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    const QByteArray big(300000, 'x');  // more than one SMB read
    source.write(big);
    source.close();
    ASSERT_TRUE((Smbclient("//labsmb1/alice", "put \"" + put + "\" big.bin", &ok), ok));
    struct stat info {};
    ASSERT_EQ(shares.Stat("Alice", "/big.bin", info), 0);
    EXPECT_EQ(info.st_size, big.size());
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(shares.Open("Alice", "/big.bin", O_RDONLY, handle), 0);
    QByteArray read(big.size() + 10, '\0');
    EXPECT_EQ(shares.Read("Alice", handle, read.data(), size_t(read.size()), 0), big.size());
    EXPECT_EQ(read.left(big.size()), big);
    EXPECT_EQ(shares.Read("Alice", handle, read.data(), 10, big.size() - 4), 4) << "up to the end of the file";
    EXPECT_EQ(shares.Close("Alice", handle), 0);

    EXPECT_EQ(shares.MakeFolder("Alice", "/sub", 0755), 0);
    EXPECT_EQ(shares.Rename("Alice", "/big.bin", "/sub/moved.bin"), 0);
    EXPECT_EQ(shares.Truncate("Alice", "/sub/moved.bin", 10), 0);
    std::map<std::string, off_t> names;
    EXPECT_EQ(shares.List("Alice", "/sub", [&](const std::string& n, const struct stat& s) { names[n] = s.st_size; }),
              0);
    EXPECT_EQ(names, (std::map<std::string, off_t>{{"moved.bin", 10}}));
    EXPECT_EQ(shares.RemoveFolder("Alice", "/sub"), -ENOTEMPTY);
    EXPECT_EQ(shares.Remove("Alice", "/sub/moved.bin"), 0);
    EXPECT_EQ(shares.RemoveFolder("Alice", "/sub"), 0);
    EXPECT_EQ(shares.Stat("Alice", "/sub", info), -ENOENT);
    const QByteArray listing = Smbclient("//labsmb1/alice", "ls", &ok);
    EXPECT_TRUE(ok && listing.contains("Notes ü #1%.txt") && !listing.contains("sub")) << listing.toStdString();

    // The guest's folder is read-only.
    ASSERT_FALSE(shares.Connect("Public", "\\\\labsmb1\\public", "", "", Kind::Folder));
    ASSERT_EQ(shares.Open("Public", "/readme.txt", O_RDONLY, handle), 0);
    char welcome[64] = {};
    EXPECT_EQ(shares.Read("Public", handle, welcome, sizeof welcome, 0), 19);
    EXPECT_STREQ(welcome, "Welcome to LABSMB1\n");
    EXPECT_EQ(shares.Close("Public", handle), 0);
    EXPECT_EQ(shares.Create("Public", "/new.txt", O_WRONLY, 0644, handle), -EACCES);
}

// Each failure of a connect carries its documented code, takes no longer than the
// timeouts allow, and leaves nothing connected.
TEST_F(ShareLab, FailedConnectsCarryTheirCodesAndLeaveNothingConnected) {
    const struct {
        const char* remote;
        const char* user;
        QString password;
        Kind kind;
        uint32_t code;
    } cases[] = {
        {"\\\\labsmb1\\alice", "alice", "wrong", Kind::Folder, ShareService::kErrorLogonFailure},
        {"\\\\labsmb1\\alice", "alice", "", Kind::Folder, ShareService::kErrorLogonFailure},
        {"\\\\labsmb1\\public", "mallory", "guess", Kind::Folder, ShareService::kErrorLogonFailure},
        {"\\\\labsmb1\\nosuchshare", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetName},
        {"\\\\labsmb1\\bob", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorAccessDenied},
        {"\\\\labsmb1\\print", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadDeviceType},
        {"\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Printer, ShareService::kErrorBadDeviceType},
        {"\\\\nosuchserver\\alice", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetPath},
        {"\\\\203.0.113.79\\alice", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetPath},
        {"\\\\labsmb1", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetName},
        {"\\\\alice@labsmb1\\alice", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetName},
    };
    for (const auto& c : cases) {
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(service_.Connect("Share", c.remote, c.user, c.password, c.kind), Error::Documented(c.code))
            << c.remote << " as " << c.user;
        EXPECT_LT(took.elapsed(), LinuxShareService::kNetworkAnswerMs) << c.remote;
        EXPECT_TRUE(Listed().empty()) << c.remote;
    }
    EXPECT_EQ(service_.Connect("a/b", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder),
              Error::Documented(ShareService::kErrorBadDevice));
    // Bob's own password opens his folder: the refusal above was the share's, not the login's.
    EXPECT_FALSE(service_.Connect("Share", "\\\\labsmb1\\bob", "bob", kBobPassword, Kind::Folder));
}

// A file open on a connection keeps a plain disconnect from ending it (2401); a forced one
// ends it, and the file's handle is dead from then on.
TEST_F(ShareLab, DisconnectWhileAFileIsOpenNeedsForce) {
    ShareConnections shares;
    ASSERT_FALSE(shares.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    uint64_t handle = 0;
    ASSERT_EQ(shares.Create("Alice", "/open.txt", O_WRONLY | O_TRUNC, 0644, handle), 0);
    ASSERT_EQ(shares.Write("Alice", handle, "open", 4, 0), 4);
    EXPECT_EQ(shares.Disconnect("Alice", false), Error::Documented(ShareService::kErrorOpenFiles));
    ASSERT_EQ(shares.List().size(), 1u);
    EXPECT_EQ(shares.Write("Alice", handle, "!", 1, 4), 1) << "the file stays usable";
    EXPECT_FALSE(shares.Disconnect("Alice", true));
    EXPECT_TRUE(shares.List().empty());
    EXPECT_LT(shares.Write("Alice", handle, "x", 1, 5), 0);
    // The forced disconnect closed the file, so what was written reached the server.
    bool ok = false;
    QTemporaryDir local;
    Smbclient("//labsmb1/alice", "get open.txt \"" + local.filePath("open.txt") + "\"", &ok);
    QFile file(local.filePath("open.txt"));
    ASSERT_TRUE(ok && file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "open!");
}

// The daemon keeps no secret on disk, so one that ended (killed, or stopped at logout)
// comes back empty: the next call starts a new daemon, which lists nothing, and the share
// list shows its stored connections as disconnected until they are connected again.
TEST_F(ShareLab, ADaemonStartedAgainHoldsNothingAndConnectsAgain) {
    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    const pid_t first = DaemonPid();
    ASSERT_GT(first, 0);
    for (const int signal : {SIGKILL, SIGTERM}) {
        StopDaemon(signal);
        EXPECT_TRUE(Listed().empty()) << "after signal " << signal;
        EXPECT_NE(DaemonPid(), first);
        EXPECT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
        EXPECT_EQ(Listed().size(), 1u);
    }
}

// The shares of a server, hidden ones and the printer included, each by its UNC name.
TEST_F(ShareLab, EnumerateListsTheSharesOfAServer) {
    std::vector<ShareService::Resource> resources;
    ASSERT_FALSE(service_.Enumerate("\\\\labsmb1", resources));
    std::map<QString, ShareService::Resource::Type> types;
    for (const ShareService::Resource& r : resources) {
        types[r.name] = r.type;
    }
    using Type = ShareService::Resource::Type;
    EXPECT_EQ(types, (std::map<QString, Type>{{"\\\\labsmb1\\alice", Type::Folder},
                                              {"\\\\labsmb1\\public", Type::Folder},
                                              {"\\\\labsmb1\\bob", Type::Folder},
                                              {"\\\\labsmb1\\hidden$", Type::Folder},
                                              {"\\\\labsmb1\\print", Type::Printer},
                                              {"\\\\labsmb1\\IPC$", Type::Other}}));
    EXPECT_EQ(service_.Enumerate("\\\\203.0.113.79", resources), Error::Documented(ShareService::kErrorBadNetPath));
    EXPECT_TRUE(resources.empty());
}

}  // namespace
