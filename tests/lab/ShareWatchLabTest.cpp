#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>

#include "ServerGroupCache.h"
#include "ShareLabFixture.h"
#include "ShareList.h"

namespace {

using Kind = ShareService::Kind;

// `corvinet share watch` over corvinet-redir, both as the programs start them, with this
// test's own runtime, configuration, home and program folders, while smb1's smbd is
// stopped and started again.
class ShareWatchLab : public ShareLab {
  protected:
    void TearDown() override {
        if (watch_.state() != QProcess::NotRunning) {
            watch_.kill();
            watch_.waitForFinished(5000);
        }
        ShareLab::TearDown();
    }

    // Whether smb1 takes (`open`) or refuses connections on port 445, waited for 30 s at most.
    static bool WaitForSmb1(bool open) {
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
        ASSERT_TRUE(WaitForSmb1(false)) << "smbd still answers";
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
        ASSERT_TRUE(WaitForSmb1(true)) << "smbd did not come back";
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

    QProcess watch_;
    QString seen_;
};

// A server whose smbd stops loses its shares: they become Unreachable and leave the
// NETWORK folder. Once smbd is back both come back with their files: the guest share, and
// alice's share with the login the redirector kept aside for it.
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
    {
        QFile left(folder + "/Alice/watch.txt");
        ASSERT_TRUE(left.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(left.write("left before the server went\n"), 28);
    }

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
    ASSERT_TRUE(seen_.count("Connected") >= 2 || WaitForLine({"Alice", "Connected"}, 120)) << seen_.toStdString();
    QFile readme(folder + "/Public/readme.txt");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), "Welcome to LABSMB1\n");
    std::vector<QString> held = Held();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<QString>{"Alice", "Public"}));
    // As alice: the file she left in her own folder, which no guest may read.
    QFile left(folder + "/Alice/watch.txt");
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), "left before the server went\n");

    kill(pid_t(watch_.processId()), SIGINT);
    ASSERT_TRUE(watch_.waitForFinished(30000));
    EXPECT_EQ(watch_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch_.exitCode(), 0) << watch_.readAllStandardError().toStdString();
    ShareList stored;
    ASSERT_TRUE(stored.Load());
    ASSERT_EQ(stored.Entries().size(), 2u);
    EXPECT_EQ(stored.Entries()[0].GetStatus(), ShareEntry::StatusConnected);
    EXPECT_EQ(stored.Entries()[1].GetStatus(), ShareEntry::StatusConnected);
}

}  // namespace
