#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "SshDeviceLink.h"

namespace {

// An `ssh` first on PATH that records each call's arguments (one per line, a blank line
// after each call) and answers from files: "exit" its exit status, "stderr" what it says,
// "copy" what the copy command prints (the temporary path).
class FakeSsh : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Write("ssh",
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n"
              "for a; do printf '%s\\n' \"$a\"; done >>\"$d/calls\"; echo >>\"$d/calls\"\n"
              "cat >/dev/null\n"
              "for a; do :; done\n"
              "case \"$a\" in *mktemp*) cat \"$d/copy\";; esac\n"
              "cat \"$d/stderr\" >&2 2>/dev/null\n"
              "exit $(cat \"$d/exit\" 2>/dev/null || echo 0)\n");
        QFile(dir.filePath("ssh")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Write("package.deb", "!<arch>\n");
        savedPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ":" + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QList<QStringList> Calls() const {
        QFile file(dir.filePath("calls"));
        QList<QStringList> calls;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QString& call : QString::fromUtf8(file.readAll()).split("\n\n", Qt::SkipEmptyParts)) {
                calls.append(call.split('\n'));
            }
        }
        return calls;
    }
    static Connection WaitForDevice(SshDeviceLink& link) {
        const QDeadlineTimer deadline(5000);
        Connection state = link.State();
        while (state == Connection::Waiting && !deadline.hasExpired()) {
            QThread::msleep(20);
            state = link.State();
        }
        return state;
    }

    QTemporaryDir dir;
    QByteArray savedPath;
    const DeviceAddress address{.host = "handheld.lab", .user = "corvuser", .port = 2222};
};

TEST_F(FakeSsh, TheClientsAnswerDecidesTheConnectionState) {
    struct Case {
        const char* what;
        QByteArray exit;
        QByteArray said;
        Connection state;
    };
    const Case cases[] = {
        {"reached", "0", "", Connection::Connected},
        {"changed host key", "255",
         "@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@\nHost key verification failed.\n",
         Connection::Failed},
        {"key not accepted", "255", "corvuser@handheld.lab: Permission denied (publickey).\n", Connection::Failed},
        {"the remote `true` failed", "1", "", Connection::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("exit", c.exit);
        Write("stderr", c.said);
        SshDeviceLink link(address, {"-F", "/lab/ssh_config"});
        ASSERT_TRUE(link.ClientPresent());
        ASSERT_TRUE(link.Start());
        EXPECT_EQ(WaitForDevice(link), c.state);
        EXPECT_EQ(link.State(), c.state) << "a final state stays";
    }
    EXPECT_EQ(Calls().value(0),
              (QStringList{"-F", "/lab/ssh_config", "-o", "BatchMode=yes", "-o", "ConnectTimeout=3", "-o",
                           "StrictHostKeyChecking=accept-new", "-o", "ServerAliveInterval=5", "-o",
                           "ServerAliveCountMax=3", "-p", "2222", "-l", "corvuser", "--", "handheld.lab", "true"}));
}

TEST_F(FakeSsh, AnAbsentDeviceIsTriedAgainAndAnAddressThatLooksLikeAnOptionNever) {
    Write("exit", "255");
    Write("stderr", "ssh: connect to host handheld.lab port 2222: Connection refused\n");
    SshDeviceLink link(address);
    ASSERT_TRUE(link.Start());
    const QDeadlineTimer deadline(10000);
    while (Calls().size() < 3 && !deadline.hasExpired()) {
        ASSERT_EQ(link.State(), Connection::Waiting);
        QThread::msleep(20);
    }
    EXPECT_GE(Calls().size(), 3);

    SshDeviceLink option({.host = "-oProxyCommand=reboot", .user = "corvuser", .port = 22});
    EXPECT_FALSE(option.Start());
    SshDeviceLink user({.host = "handheld.lab", .user = "-lroot", .port = 22});
    EXPECT_FALSE(user.Start());
}

TEST_F(FakeSsh, OnlyATemporaryPathOfTheExpectedShapeReachesTheInstallCommand) {
    struct Case {
        QByteArray answer;
        bool used;
    };
    const Case cases[] = {
        {"/tmp/corvinet.Ab3dEf9h.deb\n", true},
        {"/tmp/corvinet.Ab3dEf9h.deb; reboot\n", false},
        {"/tmp/corvinet.Ab3dEf9h.deb\n/etc/passwd\n", false},
        {"/tmp/corvinet.$(reboot).deb\n", false},
        {"/etc/passwd\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        QFile::remove(dir.filePath("calls"));
        Write("copy", c.answer);
        SshDeviceLink link(address);
        const InstallResult result = link.Install(dir.filePath("package.deb"), "secret password");
        EXPECT_EQ(result.copied, c.used);
        EXPECT_EQ(result.status, c.used ? 0 : -1);
        const QList<QStringList> calls = Calls();
        ASSERT_EQ(calls.size(), c.used ? 2 : 1);
        for (const QStringList& call : calls) {
            EXPECT_FALSE(call.join(' ').contains("secret")) << "the password never goes on a command line";
        }
        if (c.used) {
            EXPECT_EQ(calls[1].last(),
                      "sudo -S -p '' apt-get install -y /tmp/corvinet.Ab3dEf9h.deb; s=$?; "
                      "rm -f /tmp/corvinet.Ab3dEf9h.deb; exit $s");
        }
    }
}

}  // namespace
