// corvinet-helper for real, in the lab: as an ordinary user (setpriv) with the package's
// grant (CAP_NET_ADMIN permitted only) it resets that user's own connections and nothing
// else; as root (what pkexec gives it) it changes routes and resets any connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "LabEnvironment.h"

namespace {

constexpr uid_t kNobody = 65534;

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome Start(const QString& program, const QStringList& args, const QString& home = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) {
        env.insert("CORVINET_HOME", home);
    }
    // The leak checker of a sanitized build cannot run under strace or as another user.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    process.start(program, args);
    Outcome run;
    if (process.waitForFinished(30000)) {
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// An established connection 203.0.113.11 -> 203.0.113.10:8080 inside the lab. The
// connecting end belongs to the user `clientOwner` (a socket is its maker's), the
// listening and accepted ends to root.
struct Connection {
    int listener = -1;
    int client = -1;
    int server = -1;

    bool Open(uid_t clientOwner) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        if (seteuid(clientOwner) != 0) {
            return false;
        }
        client = socket(AF_INET, SOCK_STREAM, 0);
        if (seteuid(0) != 0) {
            return false;
        }
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(8080);
        at.sin_addr.s_addr = inet_addr("203.0.113.10");
        sockaddr_in from = at;
        from.sin_port = 0;
        from.sin_addr.s_addr = inet_addr("203.0.113.11");
        return bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(listener, 1) == 0 &&
               bind(client, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
               connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
               (server = accept(listener, nullptr, nullptr)) >= 0;
    }
    QString ClientPort() const {
        sockaddr_in self{};
        socklen_t size = sizeof self;
        getsockname(client, reinterpret_cast<sockaddr*>(&self), &size);
        return QString::number(ntohs(self.sin_port));
    }
    // The helper's words for the client's end and for the server's end.
    QStringList ClientEnd() const {
        return {"socket", "destroy", "ipv4", "203.0.113.11", ClientPort(), "203.0.113.10", "8080"};
    }
    QStringList ServerEnd() const {
        return {"socket", "destroy", "ipv4", "203.0.113.10", "8080", "203.0.113.11", ClientPort()};
    }
    // True once `end` has seen its connection reset by the other end.
    static bool WasReset(int end) {
        pollfd p{end, POLLIN, 0};
        char byte;
        return poll(&p, 1, 2000) == 1 && recv(end, &byte, 1, MSG_DONTWAIT) < 0 && errno == ECONNRESET;
    }
    // True while both ends still carry a byte each way.
    bool StillUp() const {
        char byte = 0;
        return send(client, "c", 1, MSG_NOSIGNAL) == 1 && recv(server, &byte, 1, 0) == 1 &&
               send(server, "s", 1, MSG_NOSIGNAL) == 1 && recv(client, &byte, 1, 0) == 1;
    }
    // True while the listener still takes a new connection.
    bool Listening() const {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(8080);
        at.sin_addr.s_addr = inet_addr("203.0.113.10");
        const bool ok = connect(probe, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        close(probe);
        return ok;
    }
    ~Connection() {
        for (int fd : {server, client, listener}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

class HelperLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        if (!LabEnvironment::Find(lab_, why)) {
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_TRUE(dir_.isValid());
        // The copies and the program folder must be open to the ordinary user.
        ASSERT_EQ(chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
        program_ = dir_.filePath("corvinet");
        helper_ = dir_.filePath("corvinet-helper");
        home_ = dir_.filePath("home");
        ASSERT_TRUE(QFile::copy(CORVINET_PROGRAM, program_));
        ASSERT_TRUE(QFile::copy(CORVINET_HELPER, helper_));
        ASSERT_TRUE(QDir().mkpath(home_));
        ASSERT_EQ(chown(home_.toLocal8Bit().constData(), kNobody, kNobody), 0);
        lab1_ = QString::number(if_nametoindex("lab1"));
    }

    // The package's grant: CAP_NET_ADMIN as a permitted capability only.
    void GrantHelper() {
        const Outcome setcap = Start("setcap", {"cap_net_admin+p", helper_});
        ASSERT_EQ(setcap.exitCode, 0) << setcap.err.toStdString();
    }

    static QStringList AsNobody(const QString& program, const QStringList& args) {
        return QStringList{"--reuid",        QString::number(kNobody), "--regid", QString::number(kNobody),
                           "--clear-groups", "--inh-caps=-all",        "--",      program} +
               args;
    }
    // `corvinet ARGS...` as the ordinary user nobody, without any capability of its own.
    Outcome AsUser(const QStringList& args, const QString& path = {}) {
        QStringList command = AsNobody(program_, args);
        if (!path.isEmpty()) {
            command = QStringList{"env", "PATH=" + path} + QStringList{"setpriv"} + command;
            return Start(command.takeFirst(), command, home_);
        }
        return Start("setpriv", command, home_);
    }
    // corvinet-helper ARGS... as nobody, as the program runs it.
    Outcome HelperAsUser(const QStringList& args) { return Start("setpriv", AsNobody(helper_, args)); }

    static QString RoutesTo(const QString& destination) {
        QStringList routes;
        for (const QJsonValue& r : LabEnvironment::Ip({"route", "show", destination})) {
            routes << r["dev"].toString() + " metric " + QString::number(r["metric"].toInt());
        }
        return routes.join(", ");
    }

    LabEnvironment lab_;
    QTemporaryDir dir_;
    QString program_;
    QString helper_;
    QString home_;
    QString lab1_;
};

// An ordinary user resets their own connection through the helper, and nothing else: not
// another user's connection, not a listener, no route. The capability is raised for the
// one reset only.
TEST_F(HelperLab, AnOrdinaryUserResetsTheirOwnConnectionsOnly) {
    GrantHelper();
    Connection connection;
    ASSERT_TRUE(connection.Open(kNobody));

    const Outcome others = HelperAsUser(connection.ServerEnd());
    EXPECT_EQ(others.exitCode, 1);
    EXPECT_EQ(others.out.trimmed(), "system " + QString::number(EACCES));
    EXPECT_TRUE(others.err.contains("not your connection")) << others.err.toStdString();
    const Outcome listener = HelperAsUser({"socket", "destroy", "ipv4", "203.0.113.10", "8080", "0.0.0.0", "9"});
    EXPECT_EQ(listener.exitCode, 1);
    const Outcome route =
        HelperAsUser({"route", "add", "198.51.100.192", "255.255.255.192", "203.0.113.1", lab1_, "7"});
    EXPECT_EQ(route.exitCode, 1);
    EXPECT_EQ(route.out.trimmed(), "system " + QString::number(EPERM));
    EXPECT_EQ(RoutesTo("198.51.100.192/26"), "");
    EXPECT_TRUE(connection.StillUp());
    EXPECT_TRUE(connection.Listening());

    const Outcome own = HelperAsUser(connection.ClientEnd());
    EXPECT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_EQ(own.out, "ok\n");
    EXPECT_TRUE(Connection::WasReset(connection.server));
    EXPECT_TRUE(connection.Listening());
}

// Root's helper (what pkexec runs) changes routes and resets any user's connection.
TEST_F(HelperLab, RootChangesRoutesAndResetsAnyConnection) {
    const Outcome add =
        Start(helper_, {"route", "add", "198.51.100.192", "255.255.255.192", "203.0.113.1", lab1_, "7"});
    EXPECT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_EQ(RoutesTo("198.51.100.192/26"), "lab1 metric 7");
    const Outcome change = Start(helper_, {"route", "change", "198.51.100.192", "255.255.255.192", "203.0.113.1", lab1_,
                                           "7", "198.51.100.192", "255.255.255.192", "203.0.113.1", lab1_, "9"});
    EXPECT_EQ(change.exitCode, 0) << change.err.toStdString();
    EXPECT_EQ(RoutesTo("198.51.100.192/26"), "lab1 metric 9");
    const Outcome remove =
        Start(helper_, {"route", "delete", "198.51.100.192", "255.255.255.192", "203.0.113.1", lab1_, "9"});
    EXPECT_EQ(remove.exitCode, 0) << remove.err.toStdString();
    EXPECT_EQ(RoutesTo("198.51.100.192/26"), "");

    Connection connection;
    ASSERT_TRUE(connection.Open(kNobody));
    const Outcome reset = Start(helper_, connection.ClientEnd());
    EXPECT_EQ(reset.exitCode, 0) << reset.err.toStdString();
    EXPECT_TRUE(Connection::WasReset(connection.server));
}

// corvinet as an ordinary user: Disconnect of its own connection goes through the helper
// without a password, another user's is refused, and a route change asks pkexec (here a
// stand-in that records what it was asked and refuses, as a dismissed dialog does).
TEST_F(HelperLab, TheProgramHandsResetsToTheHelperAndRoutesToPkexec) {
    GrantHelper();
    Connection connection;
    ASSERT_TRUE(connection.Open(kNobody));
    const Outcome others = AsUser({"ports", "--disconnect", "203.0.113.11", "8080"});
    EXPECT_EQ(others.exitCode, 1);
    EXPECT_TRUE(others.err.contains("not your connection")) << others.err.toStdString();
    EXPECT_TRUE(connection.StillUp());
    const Outcome own = AsUser({"ports", "--disconnect", "203.0.113.10", connection.ClientPort()});
    EXPECT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_TRUE(Connection::WasReset(connection.server));

    const QString bin = dir_.filePath("bin");
    const QString asked = dir_.filePath("asked");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile pkexec(bin + "/pkexec");
    ASSERT_TRUE(pkexec.open(QIODevice::WriteOnly));
    pkexec.write(("#!/bin/sh\necho \"$@\" >" + asked + "\nexit 126\n").toUtf8());
    pkexec.close();
    ASSERT_EQ(chmod(pkexec.fileName().toLocal8Bit().constData(), 0755), 0);
    ASSERT_EQ(chmod(dir_.path().toLocal8Bit().constData(), 0777), 0);
    const Outcome add =
        AsUser({"route", "add", "198.51.100.192", "255.255.255.192", "203.0.113.1", "-i", lab1_, "-m", "7"},
               bin + ":/usr/bin:/bin");
    EXPECT_EQ(add.exitCode, 1);
    EXPECT_TRUE(add.err.contains("Permission denied")) << add.err.toStdString();
    QFile record(asked);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(record.readAll()).trimmed(),
              helper_ + " route add 198.51.100.192 255.255.255.192 203.0.113.1 " + lab1_ + " 7");
    EXPECT_EQ(RoutesTo("198.51.100.192/26"), "");
}

// Fails closed: a helper the package could not grant its capability resets nothing and
// says that Disconnect needs root.
TEST_F(HelperLab, AHelperWithoutItsCapabilityResetsNothing) {
    Connection connection;
    ASSERT_TRUE(connection.Open(kNobody));
    const Outcome own = HelperAsUser(connection.ClientEnd());
    EXPECT_EQ(own.exitCode, 1);
    EXPECT_EQ(own.out.trimmed(), "system " + QString::number(EPERM));
    EXPECT_TRUE(own.err.contains("Disconnect needs root")) << own.err.toStdString();
    EXPECT_TRUE(connection.StillUp());
}

// The helper ignores its environment: libnl's configuration folder pointing at a FIFO that
// nobody writes (which would block a reader for ever) changes nothing and costs no time.
TEST_F(HelperLab, TheEnvironmentCannotMakeTheHelperWait) {
    GrantHelper();
    const QString fifo = dir_.filePath("fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0666), 0);
    for (const char* name : {"classid", "pktloc"}) {
        ASSERT_EQ(mkfifo(dir_.filePath(name).toLocal8Bit().constData(), 0666), 0);
    }
    Connection connection;
    ASSERT_TRUE(connection.Open(kNobody));
    QElapsedTimer took;
    took.start();
    const Outcome run = Start("setpriv", QStringList{"--reuid", QString::number(kNobody), "--regid",
                                                     QString::number(kNobody), "--clear-groups", "--", "env",
                                                     "NLSYSCONFDIR=" + dir_.path(), "LC_ALL=" + fifo, helper_} +
                                             connection.ClientEnd());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_TRUE(Connection::WasReset(connection.server));
}

// Bad arguments never reach the kernel: the helper refuses them before it opens a
// netlink socket (strace shows every socket it opens).
TEST_F(HelperLab, TheHelperRefusesBadArgumentsBeforeAnyNetlinkMessage) {
    GrantHelper();
    const QString trace = dir_.filePath("trace");
    auto sockets = [&](const QStringList& args) {
        const Outcome run =
            Start("strace", QStringList{"-f", "-qq", "-e", "trace=socket", "-o", trace, helper_} + args);
        QFile file(trace);
        file.open(QIODevice::ReadOnly);
        return std::pair{run.exitCode, QString::fromUtf8(file.readAll())};
    };
    for (const QStringList& bad : {
             QStringList{"route", "add", "198.51.100.192", "255.255.0.255", "203.0.113.1", lab1_, "7"},
             QStringList{"route", "delete", "198.51.100", "255.255.255.192", "203.0.113.1", lab1_, "7"},
             QStringList{"route", "add", "198.51.100.192", "255.255.255.192", "203.0.113.1", "-1", "7"},
             QStringList{"socket", "destroy", "ipv4", "203.0.113.10", "80", "203.0.113.11", "70000"},
             QStringList{"socket", "destroy", "ipv4", "host", "80", "203.0.113.11", "1"},
         }) {
        const auto [exitCode, calls] = sockets(bad);
        EXPECT_EQ(exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(calls.contains("AF_NETLINK")) << bad.join(' ').toStdString();
    }
    const auto [exitCode, calls] =
        sockets({"route", "add", "198.51.100.192", "255.255.255.192", "203.0.113.1", lab1_, "7"});
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(calls.contains("AF_NETLINK"));
}

}  // namespace
