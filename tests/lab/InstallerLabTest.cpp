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
    }
    QString Part(const QString& name) const { return lab.dir + "/installer/" + name; }
    QByteArray Read(const QString& name) const {
        QFile file(Part(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    SshDeviceLink Link(const DeviceAddress& address = kHandheld) const {
        return SshDeviceLink(address, {"-F", Part("ssh_config")});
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

    LabEnvironment lab;
};

// sshd starts in the background with the lab; the first attempts may find it not yet
// listening and must go on waiting rather than fail.
TEST_F(InstallerLab, DetectionReportsDebianAndTheMachinesArchitecture) {
    SshDeviceLink link = Link();
    ASSERT_TRUE(link.ClientPresent());
    ASSERT_TRUE(link.Start());
    ASSERT_EQ(WaitForDevice(link, 30), Connection::Connected);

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
    // The first connection learned the device's key.
    EXPECT_TRUE(Read("known_hosts").startsWith("198.51.100.80 ssh-ed25519 "));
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
    ASSERT_TRUE(link.Start());
    ASSERT_EQ(WaitForDevice(link, 30), Connection::Connected);
    for (int status : {0, 100}) {
        SCOPED_TRACE(status);
        QFile statusFile(Part("record/apt-get.status"));
        ASSERT_TRUE(statusFile.open(QIODevice::WriteOnly));
        statusFile.write(QByteArray::number(status));
        statusFile.close();
        QFile::remove(Part("record/package.deb"));

        const InstallResult result = link.Install(packagePath, "lab pass word");
        EXPECT_TRUE(result.copied);
        EXPECT_EQ(result.status, status);
        EXPECT_TRUE(result.output.endsWith("recorder: exit status " + QString::number(status)))
            << result.output.toStdString();
        EXPECT_EQ(Read("record/package.deb"), package);
        EXPECT_EQ(Read("record/sudo.password"), "lab pass word\n");
        const QString args = QString::fromUtf8(Read("record/apt-get.args")).trimmed();
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern("install -y /tmp/corvinet\\.\\w{8}\\.deb"))
                        .match(args)
                        .hasMatch())
            << args.toStdString();
        // The temporary copy goes again, whatever the package manager said.
        EXPECT_FALSE(QFile::exists(args.section(' ', 2)));
    }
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
