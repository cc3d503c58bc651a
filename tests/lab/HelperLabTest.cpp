// corvinet-helper for real: a corvinet run as an ordinary user (setpriv) in the lab changes
// a route and resets a connection through a copy of the helper that holds CAP_NET_ADMIN,
// and gets the system's "Operation not permitted" through a copy that does not.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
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

// An established connection 203.0.113.11 -> 203.0.113.10:8080 inside the lab.
struct Connection {
    int listener = -1;
    int client = -1;
    int server = -1;

    bool Open() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        client = socket(AF_INET, SOCK_STREAM, 0);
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
    // True once the client side has seen its connection reset.
    bool ClientWasReset() const {
        pollfd p{client, POLLIN, 0};
        char byte;
        return poll(&p, 1, 2000) == 1 && recv(client, &byte, 1, MSG_DONTWAIT) < 0 && errno == ECONNRESET;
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

    void GrantHelper() {
        const Outcome setcap = Start("setcap", {"cap_net_admin+ep", helper_});
        ASSERT_EQ(setcap.exitCode, 0) << setcap.err.toStdString();
    }

    // `corvinet ARGS...` as the ordinary user nobody, without any capability of its own.
    Outcome AsUser(const QStringList& args) {
        return Start("setpriv",
                     QStringList{"--reuid", QString::number(kNobody), "--regid", QString::number(kNobody),
                                 "--clear-groups", "--inh-caps=-all", "--", program_} +
                         args,
                     home_);
    }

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

TEST_F(HelperLab, AnOrdinaryUserChangesRoutesAndResetsConnectionsThroughTheHelper) {
    GrantHelper();
    const Outcome add =
        AsUser({"route", "add", "198.51.100.192", "255.255.255.192", "203.0.113.1", "-i", lab1_, "-m", "7"});
    EXPECT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_EQ(RoutesTo("198.51.100.192/26"), "lab1 metric 7");

    Connection connection;
    ASSERT_TRUE(connection.Open());
    const Outcome disconnect = AsUser({"ports", "--disconnect", "203.0.113.11", "8080"});
    EXPECT_EQ(disconnect.exitCode, 0) << disconnect.err.toStdString();
    EXPECT_TRUE(connection.ClientWasReset());
}

TEST_F(HelperLab, AHelperWithoutTheCapabilityFailsWithTheSystemsText) {
    const Outcome add =
        AsUser({"route", "add", "198.51.100.192", "255.255.255.192", "203.0.113.1", "-i", lab1_, "-m", "7"});
    EXPECT_EQ(add.exitCode, 1);
    EXPECT_TRUE(add.err.contains("Operation not permitted")) << add.err.toStdString();
    EXPECT_EQ(RoutesTo("198.51.100.192/26"), "");

    Connection connection;
    ASSERT_TRUE(connection.Open());
    const Outcome disconnect = AsUser({"ports", "--disconnect", "203.0.113.11", "8080"});
    EXPECT_EQ(disconnect.exitCode, 1);
    EXPECT_TRUE(disconnect.err.contains("Error closing connection.")) << disconnect.err.toStdString();
    EXPECT_FALSE(connection.ClientWasReset());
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
