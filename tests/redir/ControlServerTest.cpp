#include "ControlServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <future>

#include "FakeShareService.h"
#include "LinuxShareService.h"
#include "RedirProtocol.h"

namespace {

using Kind = ShareService::Kind;

// A client's own connection to the control socket, to send what LinuxShareService never
// would; -1 when it cannot connect.
int Dial() {
    const QByteArray path = QFile::encodeName(RedirProtocol::ControlSocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The answer to `line` on a connection of its own; empty when the server closed unanswered.
QByteArray Exchange(const QByteArray& line) {
    const int fd = Dial();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(RedirProtocol::WriteAll(fd, line, RedirProtocol::NowMs() + 2000), 0);
    QByteArray answer;
    RedirProtocol::ReadLine(fd, RedirProtocol::kMaxAnswerLine, RedirProtocol::NowMs() + 8000, answer);
    close(fd);
    return answer;
}

// The pid of the daemon that answers on the control socket; 0 when none does.
pid_t DaemonPid() {
    const int fd = Dial();
    if (fd < 0) {
        return 0;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool ok = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    close(fd);
    return ok ? peer.pid : 0;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The runtime and configuration folders of the test, in the environment that both ends read.
class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        qputenv("XDG_RUNTIME_DIR", folder_.filePath("runtime").toUtf8());
        qputenv("XDG_CONFIG_HOME", folder_.filePath("config").toUtf8());
        ASSERT_EQ(mkdir(QFile::encodeName(folder_.filePath("runtime")).constData(), 0700), 0);
        ASSERT_EQ(mkdir(QFile::encodeName(RedirProtocol::RuntimeFolder()).constData(), 0700), 0);
    }

    QTemporaryDir folder_;
};

class ControlServerTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_EQ(server_.Listen(RedirProtocol::ControlSocketPath()), 0);
    }

    FakeShareService fake_;
    ControlServer server_{fake_};
    LinuxShareService client_{QString()};  // never starts a daemon
};

// Every call of the client arrives at the service as it was made, and its answer comes
// back whole: texts of any kind, errors of both domains, lists.
TEST_F(ControlServerTest, EveryCallAndItsAnswerCrossTheSocket) {
    const QString password = QString::fromUtf8("p\"\\ss\n wörd \xF0\x9F\x94\x91");
    EXPECT_FALSE(
        client_.Connect(QString::fromUtf8("Fächer"), "\\\\labsmb1\\alice", "LAB\\alice", password, Kind::Printer));
    EXPECT_EQ(fake_.calls.last(), QString::fromUtf8("connect Fächer \\\\labsmb1\\alice LAB\\alice"));
    EXPECT_EQ(fake_.passwords.last(), password);
    ASSERT_EQ(fake_.connections.size(), 1u);
    EXPECT_EQ(fake_.connections[0].kind, Kind::Printer);

    std::vector<ShareService::Connection> list;
    EXPECT_FALSE(client_.List(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].local, QString::fromUtf8("Fächer"));
    EXPECT_EQ(list[0].remote, "\\\\labsmb1\\alice");
    EXPECT_EQ(list[0].user, "LAB\\alice");
    EXPECT_EQ(list[0].kind, Kind::Printer);

    fake_.connectErrors = {Error::Documented(1326), Error::System(ETIMEDOUT)};
    EXPECT_EQ(client_.Connect("B", "\\\\s\\x", "u", "", Kind::Folder), Error::Documented(1326));
    EXPECT_EQ(client_.Connect("B", "\\\\s\\x", "u", "", Kind::Folder), Error::System(ETIMEDOUT));

    fake_.disconnectErrors = {Error::Documented(2401)};
    EXPECT_EQ(client_.Disconnect(QString::fromUtf8("Fächer"), false), Error::Documented(2401));
    EXPECT_FALSE(client_.Disconnect(QString::fromUtf8("fächer"), true));
    EXPECT_EQ(fake_.calls.last(), QString::fromUtf8("disconnect! fächer"));
    EXPECT_EQ(client_.Disconnect("gone", false), Error::Documented(2250));

    using Type = ShareService::Resource::Type;
    fake_.resources["\\\\labsmb1"] = {{Type::Folder, "\\\\labsmb1\\alice", "Alice's"},
                                      {Type::Printer, "\\\\labsmb1\\print", ""}};
    std::vector<ShareService::Resource> resources;
    EXPECT_FALSE(client_.Enumerate("\\\\labsmb1", resources));
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].comment, "Alice's");
    EXPECT_EQ(resources[1].type, Type::Printer);
    fake_.enumerateErrors = {Error::Documented(53)};
    EXPECT_EQ(client_.Enumerate("", resources), Error::Documented(53));

    EXPECT_FALSE(client_.SetNetworkFolderEnabled(false));
    EXPECT_FALSE(fake_.networkFolderEnabled);
    EXPECT_EQ(fake_.calls.last(), "folder off");
}

// A job of any bytes reaches the service whole, the largest one too (far past every other
// request's line); its errors come back; quit reaches the service's Restart.
TEST_F(ControlServerTest, PrintJobsAndQuitCrossTheSocket) {
    fake_.connections = {{"Laser", "\\\\labsmb1\\print", "alice", Kind::Printer},
                         {"Files", "\\\\labsmb1\\alice", "alice", Kind::Folder}};
    QByteArray job(RedirProtocol::kMaxPrintJob, '\0');
    for (qsizetype i = 0; i < job.size(); ++i) {
        job[i] = char(i * 31 + i / 4096);
    }
    EXPECT_FALSE(client_.Print("Laser", job));
    EXPECT_FALSE(client_.Print("Laser", QByteArray()));
    EXPECT_EQ(client_.Print("Files", "x"), Error::Documented(ShareService::kErrorBadDeviceType));
    EXPECT_EQ(client_.Print("None", "x"), Error::Documented(ShareService::kErrorNotConnected));
    fake_.printErrors = {Error::System(ENOSPC)};
    EXPECT_EQ(client_.Print("Laser", "x"), Error::System(ENOSPC));
    EXPECT_EQ(fake_.calls, (QStringList{"print Laser", "print Laser", "print Files", "print None", "print Laser"}));
    ASSERT_EQ(fake_.jobs.size(), 5u);
    EXPECT_TRUE(fake_.jobs[0] == job) << "the job arrived whole";
    EXPECT_TRUE(fake_.jobs[1].isEmpty());

    // One byte more is refused at home, as is a name no request can carry.
    fake_.calls.clear();
    EXPECT_EQ(client_.Print("Laser", QByteArray(RedirProtocol::kMaxPrintJob + 1, 'x')), Error::System(EFBIG));
    EXPECT_EQ(client_.Print(QString(RedirProtocol::kMaxText + 1, 'x'), "x"),
              Error::Documented(ShareService::kErrorNotConnected));
    EXPECT_TRUE(fake_.calls.isEmpty());

    fake_.restartErrors = {Error::System(EIO)};
    EXPECT_EQ(client_.Restart(), Error::System(EIO)) << "the daemon's answer to quit is the call's";
    EXPECT_FALSE(client_.Restart());
    EXPECT_EQ(fake_.calls, (QStringList{"restart", "restart"}));
    EXPECT_TRUE(fake_.connections.empty());
}

// Texts the request cannot carry get the code the daemon gives for a bad value of each,
// without a request.
TEST_F(ControlServerTest, TextsTooLongForARequestAreRefusedAtHome) {
    const QString huge(RedirProtocol::kMaxText + 1, 'x');
    EXPECT_EQ(client_.Connect(huge, "\\\\s\\x", "", "", Kind::Folder), Error::Documented(1200));
    EXPECT_EQ(client_.Connect("S", huge, "", "", Kind::Folder), Error::Documented(67));
    EXPECT_EQ(client_.Connect("S", "\\\\s\\x", "u", huge, Kind::Folder), Error::Documented(1326));
    EXPECT_EQ(client_.Connect("S", "\\\\s\\x", "u", QString("a") + QChar(0) + "b", Kind::Folder),
              Error::Documented(1326));
    EXPECT_TRUE(fake_.calls.isEmpty());
}

// Garbage gets "bad message" and nothing happens; a client that says nothing holds up
// nobody else and is closed after the request wait.
TEST_F(ControlServerTest, MalformedOrSilentClientsChangeNothingAndHoldUpNobody) {
    for (const QByteArray& line :
         {QByteArray("{\"op\":\"connect\"}\n"), QByteArray("hello\n"), QByteArray("{\"op\":\"list\",\"x\":1}\n")}) {
        const std::optional<RedirProtocol::Answer> answer = RedirProtocol::DecodeAnswer(Exchange(line));
        ASSERT_TRUE(answer) << line.toStdString();
        EXPECT_EQ(answer->error, Error::System(EBADMSG));
    }
    // Past its own bound a request that is no print is refused; past the print bound a line
    // is not even read to its end.
    const std::optional<RedirProtocol::Answer> padded = RedirProtocol::DecodeAnswer(
        Exchange("{\"op\":\"list\"}" + QByteArray(RedirProtocol::kMaxRequestLine, ' ') + "\n"));
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->error, Error::System(EBADMSG));
    EXPECT_TRUE(Exchange(QByteArray(RedirProtocol::kMaxPrintRequestLine + 10, 'x')).isEmpty())
        << "an overlong line is dropped unanswered";
    EXPECT_TRUE(fake_.calls.isEmpty());

    const int silent = Dial();
    ASSERT_GE(silent, 0);
    QElapsedTimer took;
    took.start();
    std::vector<ShareService::Connection> list;
    EXPECT_FALSE(client_.List(list));
    EXPECT_LT(took.elapsed(), 2000);
    char byte;
    EXPECT_EQ(recv(silent, &byte, 1, 0), 0) << "closed without an answer";
    EXPECT_GE(took.elapsed(), ControlServer::kRequestWaitMs - 100);
    close(silent);
}

// A connect that waits on a server does not hold up a list from another client.
TEST_F(ControlServerTest, ClientsAreServedAtTheSameTime) {
    class SlowConnect : public FakeShareService {
      public:
        Error Connect(const QString&, const QString&, const QString&, const QString&, Kind) override {
            QThread::msleep(1500);
            return Error::Documented(53);
        }
    } slow;
    ControlServer server(slow);
    server_.Stop();
    ASSERT_EQ(server.Listen(RedirProtocol::ControlSocketPath()), 0);
    auto connect = std::async(std::launch::async, [] {
        LinuxShareService client{QString()};
        return client.Connect("S", "\\\\s\\x", "", "", Kind::Folder);
    });
    QThread::msleep(200);
    QElapsedTimer took;
    took.start();
    std::vector<ShareService::Connection> list;
    EXPECT_FALSE(client_.List(list));
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_EQ(connect.get(), Error::Documented(53));
}

// Another user gets nothing at all: not even root, whom the folder's mode would let in.
TEST_F(ControlServerTest, OnlyTheSameUserIsAnswered) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(RedirProtocol::ControlSocketPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(chmod(QFile::encodeName(folder_.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(folder_.filePath("runtime")).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(RedirProtocol::RuntimeFolder()).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(RedirProtocol::ControlSocketPath()).constData(), 0666), 0);
    const QByteArray request = RedirProtocol::Encode(RedirProtocol::Request{});
    const pid_t child = fork();
    if (child == 0) {
        // The child: nobody, asking for the list.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
            _exit(3);
        }
        const int fd = Dial();
        if (fd < 0) {
            _exit(4);
        }
        QByteArray answer;
        RedirProtocol::WriteAll(fd, request, RedirProtocol::NowMs() + 2000);
        const int error = RedirProtocol::ReadLine(fd, 4096, RedirProtocol::NowMs() + 3000, answer);
        _exit(error == ECONNRESET && answer.isEmpty() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

using DaemonTest = ControlTest;

// The client starts corvinet-redir itself when nothing answers, and the one daemon serves
// every later call; a second daemon started meanwhile leaves the first in charge.
TEST_F(DaemonTest, TheClientStartsTheDaemonWhichStaysTheOnlyOne) {
    qputenv("HOME", folder_.filePath("home").toUtf8());
    LinuxShareService client{CORVINET_REDIR};
    std::vector<ShareService::Connection> list;
    ASSERT_FALSE(client.List(list));
    EXPECT_TRUE(list.empty());

    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(RedirProtocol::RuntimeFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const int fd = Dial();
    ASSERT_GE(fd, 0);
    ucred peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
    close(fd);
    const pid_t daemon = peer.pid;

    const pid_t second = fork();
    if (second == 0) {
        execl(CORVINET_REDIR, CORVINET_REDIR, nullptr);
        _exit(127);
    }
    int status = 0;
    QElapsedTimer secondTook;
    secondTook.start();
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(secondTook.elapsed(), 3000) << "it sees the first one answer";

    EXPECT_EQ(kill(daemon, 0), 0) << "the first daemon runs on";
    // Names and kinds are checked in the daemon; nothing here reaches a network.
    EXPECT_EQ(client.Connect("a/b", "\\\\s\\x", "", "", Kind::Folder), Error::Documented(1200));
    EXPECT_EQ(client.Connect("S", "\\\\s", "", "", Kind::Folder), Error::Documented(67));
    EXPECT_EQ(client.Disconnect("S", false), Error::Documented(2250));
    EXPECT_FALSE(client.NetworkFolderEnabled());

    EXPECT_EQ(kill(daemon, SIGTERM), 0);
    QElapsedTimer took;
    took.start();
    while (kill(daemon, 0) == 0 && took.elapsed() < 10000) {
        QThread::msleep(20);
    }
    EXPECT_NE(kill(daemon, 0), 0) << "the daemon ends on SIGTERM";
    EXPECT_FALSE(QFile::exists(RedirProtocol::ControlSocketPath())) << "and takes its socket along";
    LinuxShareService never{QString()};
    EXPECT_EQ(never.List(list), Error::System(ENOENT));
}

// The daemon that started reads the client settings: what it hands libsmbclient is made of
// the four keys alone. Restart ends it (its answer first, then every connection, its socket
// and its lock), the next call starts a new one with the settings stored by then, and a
// restart with no daemon running starts none.
TEST_F(DaemonTest, RestartEndsTheDaemonAndTheNextOneReadsTheStoredSettings) {
    qputenv("HOME", folder_.filePath("home").toUtf8());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(RedirProtocol::ClientSettingsPath()).path()));
    QFile hostile(RedirProtocol::ClientSettingsPath());
    ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
    hostile.write("[global]\nnetbios name = FIRST\ninclude = /etc/passwd\nlog level = 10\n");
    hostile.close();

    LinuxShareService client{CORVINET_REDIR};
    ShareService::ClientSettings settings;
    ASSERT_FALSE(client.GetClientSettings(settings));
    EXPECT_EQ(settings.clientName, "FIRST");
    std::vector<ShareService::Connection> list;
    ASSERT_FALSE(client.List(list));
    const pid_t first = DaemonPid();
    ASSERT_GT(first, 0);
    QByteArray loaded = ReadFile(RedirProtocol::LoadedClientSettingsPath());
    EXPECT_TRUE(loaded.contains("netbios name = FIRST\n")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("include")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("log level")) << loaded.toStdString();

    ASSERT_FALSE(client.SetClientSettings({"SECOND", "CORP", "dc1", true}));
    ASSERT_FALSE(client.Restart());
    // Its lock is free: it has closed everything it held and is exiting (reaped a moment later).
    const int lock = open(QFile::encodeName(RedirProtocol::LockFilePath()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the daemon has ended when Restart returns";
    close(lock);
    QElapsedTimer took;
    took.start();
    while (kill(first, 0) == 0 && took.elapsed() < 10000) {
        QThread::msleep(20);
    }
    EXPECT_NE(kill(first, 0), 0);
    EXPECT_FALSE(QFile::exists(RedirProtocol::ControlSocketPath()));
    EXPECT_EQ(DaemonPid(), 0);

    ASSERT_FALSE(client.List(list));
    const pid_t second = DaemonPid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    loaded = ReadFile(RedirProtocol::LoadedClientSettingsPath());
    EXPECT_TRUE(loaded.contains("netbios name = SECOND\n")) << loaded.toStdString();
    EXPECT_TRUE(loaded.contains("workgroup = CORP\n")) << loaded.toStdString();
    EXPECT_TRUE(loaded.contains("client plaintext auth = yes\n")) << loaded.toStdString();
    // Print's codes come from the daemon too; nothing here reaches a network.
    EXPECT_EQ(client.Print("None", "job"), Error::Documented(ShareService::kErrorNotConnected));

    ASSERT_FALSE(client.Restart());
    EXPECT_EQ(DaemonPid(), 0);
    EXPECT_FALSE(client.Restart()) << "with no daemon there is nothing to end";
    EXPECT_EQ(DaemonPid(), 0) << "and none is started";
}

}  // namespace
