#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "DeviceFacts.h"
#include "LabEnvironment.h"
#include "SshDeviceLink.h"

namespace {

// The handheld of the lab (tests/lab/parts/installer.sh).
const DeviceAddress kHandheld{.host = "198.51.100.80", .user = "corvuser", .port = 22};

class InstallerLab : public ::testing::Test {
  protected:
    void SetUp() override {
        QString reason;
        if (!LabEnvironment::Find(lab, reason)) {
            GTEST_SKIP() << reason.toStdString();
        }
        if (!QFile::exists(Part("sshd_config"))) {
            GTEST_SKIP() << "the lab's handheld needs sshd (scripts/install-deps installs openssh-server)";
        }
        // Every test starts as a desktop that never met the handheld, also when several
        // run in one lab.
        QFile::remove(Part("known_hosts"));
    }
    QString Part(const QString& name) const { return lab.dir + "/installer/" + name; }
    QByteArray Read(const QString& name) const {
        QFile file(Part(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A recorded text, as GoogleTest shows it readably.
    std::string Text(const QString& name) const { return Read(name).toStdString(); }
    SshDeviceLink Link(const DeviceAddress& address = kHandheld) const {
        return SshDeviceLink(address, Part("known_hosts"), {"-F", Part("ssh_config")});
    }
    // Polls as the licence dialog's timer does, up to `seconds`; the last state.
    static Connection WaitForDevice(SshDeviceLink& link, int seconds) {
        const QDeadlineTimer deadline(seconds * 1000);
        Connection state = link.State();
        while (state == Connection::Waiting && !deadline.hasExpired()) {
            QThread::msleep(100);
            state = link.State();
        }
        return state;
    }
    // The first contact with the handheld, the user trusting what is shown: the keys read
    // are the handheld's own, and stored only when trusted, exactly as shown.
    void TrustOnFirstContact(SshDeviceLink& link) const {
        ASSERT_TRUE(link.ClientPresent());
        ASSERT_TRUE(link.Start());
        ASSERT_EQ(WaitForDevice(link, 30), Connection::UnknownHostKey);
        const std::optional<HostKeys> keys = link.ScanHostKeys();
        ASSERT_TRUE(keys);
        // host_key.pub: "ssh-ed25519 AAAA... hh1"
        const QList<QByteArray> hostKey = Read("host_key.pub").split(' ');
        ASSERT_GE(hostKey.size(), 2);
        EXPECT_EQ(keys->lines.toStdString(), ("198.51.100.80 " + hostKey[0] + ' ' + hostKey[1] + '\n').toStdString());
        QProcess keygen;
        keygen.start("ssh-keygen", {"-lf", Part("host_key.pub")});
        ASSERT_TRUE(keygen.waitForFinished());
        const QString fingerprint = QString::fromUtf8(keygen.readAllStandardOutput()).section(' ', 1, 1);
        ASSERT_TRUE(fingerprint.startsWith("SHA256:")) << fingerprint.toStdString();
        EXPECT_EQ(keys->fingerprints.toStdString(), ("256 " + fingerprint + " 198.51.100.80 (ED25519)").toStdString());
        EXPECT_FALSE(QFile::exists(Part("known_hosts"))) << "nothing is trusted before the user says so";

        ASSERT_EQ(link.TrustHostKeys(*keys), Connection::Connected);
        EXPECT_EQ(Text("known_hosts"), keys->lines.toStdString());
    }

    LabEnvironment lab;
};

// sshd starts in the background with the lab; the first attempts may find it not yet
// listening and must go on waiting rather than fail. Each lab is new, so the first
// connection of every test is a first contact.
TEST_F(InstallerLab, DetectionReportsDebianAndTheMachinesArchitecture) {
    SshDeviceLink link = Link();
    ASSERT_NO_FATAL_FAILURE(TrustOnFirstContact(link));

    const std::optional<QString> answer = link.Detect();
    ASSERT_TRUE(answer);
    const std::optional<DeviceFacts> facts = ParseDeviceFacts(*answer);
    ASSERT_TRUE(facts) << answer->toStdString();
    QProcess dpkg;
    dpkg.start("dpkg", {"--print-architecture"});
    ASSERT_TRUE(dpkg.waitForFinished());
    EXPECT_TRUE(IsLinux(*facts));
    EXPECT_EQ(ClassOf(*facts), PlatformClass::DebianFamily);
    EXPECT_EQ(facts->architecture, QString::fromUtf8(dpkg.readAllStandardOutput()).trimmed());
    EXPECT_EQ(ChoosePackage(*facts, {"corvinet_2.0_" + facts->architecture + ".deb", "corvinet_2.0_s390x.deb"}),
              "corvinet_2.0_" + facts->architecture + ".deb");

    // A device not trusted (the user said No) stays unknown; a trusted one is reached
    // directly, with strict checking.
    const QByteArray trusted = Read("known_hosts");
    QFile::remove(Part("known_hosts"));
    SshDeviceLink untrusted = Link();
    ASSERT_TRUE(untrusted.Start());
    EXPECT_EQ(WaitForDevice(untrusted, 30), Connection::UnknownHostKey);
    QFile knownHosts(Part("known_hosts"));
    ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly));
    knownHosts.write(trusted);
    knownHosts.close();
    SshDeviceLink later = Link();
    ASSERT_TRUE(later.Start());
    EXPECT_EQ(WaitForDevice(later, 30), Connection::Connected);
}

TEST_F(InstallerLab, InstallStreamsThePackageAndReportsThePackageManagersStatus) {
    QTemporaryDir folder;
    QByteArray package;
    for (int i = 0; i < 70000; ++i) {
        package.append(char(i * 7 % 256));  // every byte value, more than one pipe's worth
    }
    const QString packagePath = folder.filePath("corvinet_2.0_arm64.deb");
    QFile file(packagePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(package);
    file.close();

    SshDeviceLink link = Link();
    ASSERT_NO_FATAL_FAILURE(TrustOnFirstContact(link));
    for (int status : {0, 100}) {
        SCOPED_TRACE(status);
        QFile statusFile(Part("record/apt-get.status"));
        ASSERT_TRUE(statusFile.open(QIODevice::WriteOnly));
        statusFile.write(QByteArray::number(status));
        statusFile.close();
        for (const char* name : {"package.deb", "sudo.args", "sudo.password", "apt-get.stdin", "apt-get.stdin-from"}) {
            QFile::remove(Part("record/") + name);
        }

        const InstallResult result = link.Install(packagePath, "lab pass word");
        EXPECT_TRUE(result.copied);
        EXPECT_TRUE(result.authorised) << result.output.toStdString();
        EXPECT_EQ(result.status, status);
        EXPECT_TRUE(result.output.endsWith("recorder: exit status " + QString::number(status)))
            << result.output.toStdString();
        EXPECT_EQ(Read("record/package.deb"), package);
        const QString args = QString::fromUtf8(Read("record/apt-get.args")).trimmed();
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern("install -y /tmp/corvinet\\.\\w{8}\\.deb"))
                        .match(args)
                        .hasMatch())
            << args.toStdString();
        // The password went to the one sudo that checks it, apt-get ran under `sudo -n`
        // and found nothing on its standard input.
        EXPECT_EQ(Text("record/sudo.password"), "lab pass word\n");
        EXPECT_EQ(Text("record/sudo.args"), "-k\n-S -p  -v\n-n apt-get " + args.toStdString() + "\n");
        EXPECT_EQ(Text("record/apt-get.stdin-from"), "/dev/null\n");
        EXPECT_TRUE(QFile::exists(Part("record/apt-get.stdin")));
        EXPECT_EQ(Text("record/apt-get.stdin"), "");
        // The temporary copy goes again, whatever the package manager said.
        EXPECT_FALSE(QFile::exists(args.section(' ', 2)));
    }

    // A wrong password: sudo says so and apt-get never runs.
    QFile::remove(Part("record/apt-get.args"));
    QFile::remove(Part("record/sudo.password"));
    const InstallResult refused = link.Install(packagePath, "not the pass word");
    EXPECT_TRUE(refused.copied);
    EXPECT_FALSE(refused.authorised);
    EXPECT_EQ(refused.status, -1);
    EXPECT_TRUE(refused.output.endsWith("sudo: 1 incorrect password attempt")) << refused.output.toStdString();
    EXPECT_EQ(Text("record/sudo.password"), "not the pass word\n");
    EXPECT_FALSE(QFile::exists(Part("record/apt-get.args")));
}

TEST_F(InstallerLab, AChangedHostKeyIsRefusedAndAnAbsentDeviceAwaited) {
    QFile knownHosts(Part("known_hosts"));
    ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly));
    const QByteArray otherKey = "198.51.100.80 " + Read("other_host_key.pub");
    knownHosts.write(otherKey);
    knownHosts.close();

    SshDeviceLink changed = Link();
    ASSERT_TRUE(changed.Start());
    EXPECT_EQ(WaitForDevice(changed, 30), Connection::Failed);
    EXPECT_EQ(Read("known_hosts"), otherKey) << "the changed key must not replace the known one";

    // Nobody has 198.51.100.89: the link keeps trying past ssh's connect time-out.
    SshDeviceLink absent = Link({.host = "198.51.100.89", .user = "corvuser", .port = 22});
    ASSERT_TRUE(absent.Start());
    EXPECT_EQ(WaitForDevice(absent, 8), Connection::Waiting);
}

}  // namespace
