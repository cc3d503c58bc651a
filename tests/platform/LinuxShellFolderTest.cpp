#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "LinuxShell.h"

namespace {

// The file manager's FileManager1 interface on a private bus; with `fail` it answers
// every call with an error, as a file manager does that cannot show the folder.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    QStringList calls;  // the URLs of each call, then its startup id
    bool fail = false;

  public slots:
    void ShowFolders(const QStringList& uris, const QString& startupId) {
        calls.append(uris.join(' ') + '|' + startupId);
        if (fail) {
            sendErrorReply(QDBusError::Failed, "Cannot show the folder");
        }
    }
};

// Runs the event loop until `condition` holds; the bus's answers and the started
// programs' traces come meanwhile. Generous: a loaded machine may take seconds.
bool Eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

class LinuxShellFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        savedPath_ = qgetenv("PATH");
        // A stand-in xdg-open first on the PATH leaves one file per run with its
        // arguments, written aside and renamed so that a reader never sees half of it.
        ASSERT_TRUE(QDir(dir_.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath("opened"));
        QFile script(dir_.filePath("bin/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/.$$' && mv '%1/.$$' '%1/$$'\n")
                         .arg(dir_.filePath("opened"))
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (dir_.filePath("bin") + ":" + savedPath_).toUtf8());

        folder_ = dir_.filePath("-Share & <1>");
        ASSERT_TRUE(QDir().mkpath(folder_));
        url_ = "file://" + QString(QUrl::toPercentEncoding(dir_.path(), "/")) + "/-Share%20&%20%3C1%3E";
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        QDBusConnection::disconnectFromBus("fake-file-manager");
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

    // A bus of the test's own; false (the test skips) without dbus-daemon.
    bool StartBus() {
        daemon_.setProgram("dbus-daemon");
        daemon_.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon_.start();
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) {
            return false;
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !address_.isEmpty();
    }

    void StartFileManager() {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, "fake-file-manager");
        ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
        ASSERT_TRUE(
            bus.registerObject("/org/freedesktop/FileManager1", &fileManager_, QDBusConnection::ExportAllSlots));
    }

    // What the stand-in xdg-open was given, one entry per run.
    QStringList Opened() const {
        QStringList runs;
        const QDir opened(dir_.filePath("opened"));
        for (const QString& name : opened.entryList(QDir::Files)) {  // the hidden ".pid" parts are left out
            QFile file(opened.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                runs.append(QString::fromUtf8(file.readAll()).trimmed());
            }
        }
        return runs;
    }

    QTemporaryDir dir_;
    QByteArray savedPath_;
    QString folder_;
    QString url_;
    QProcess daemon_;
    QString address_;
    FakeFileManager fileManager_;
};

TEST_F(LinuxShellFolderTest, FileManagerOnTheBusShowsTheFolderAndXdgOpenStaysIdle) {
    if (!StartBus()) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
    }
    StartFileManager();
    LinuxShell shell({}, address_);
    ASSERT_TRUE(shell.OpenFolder(folder_));
    ASSERT_TRUE(Eventually([&] { return !fileManager_.calls.isEmpty(); }));
    EXPECT_EQ(fileManager_.calls, QStringList{url_ + "|"});

    // Once the file manager has gone, the next folder goes to xdg-open. The first
    // answer came before the second on the same connection, so a first folder wrongly
    // handed to xdg-open as well would have been started before it.
    QDBusConnection::disconnectFromBus("fake-file-manager");
    const QString second = dir_.filePath("second");
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_TRUE(shell.OpenFolder(second));
    ASSERT_TRUE(Eventually([&] { return !Opened().isEmpty(); }));
    EXPECT_EQ(Opened(), QStringList{QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(fileManager_.calls.size(), 1);
}

// Where the file manager cannot be reached or cannot show the folder, xdg-open gets it.
struct FallbackCase {
    const char* name;
    bool bus;          // else the address leads nowhere
    bool fileManager;  // on the bus, answering with an error
};

void PrintTo(const FallbackCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenFolderFallbackTest : public LinuxShellFolderTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(OpenFolderFallbackTest, XdgOpenGetsTheFolder) {
    if (GetParam().bus && !StartBus()) {
        GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
    }
    if (GetParam().fileManager) {
        fileManager_.fail = true;
        StartFileManager();
    }
    LinuxShell shell({}, GetParam().bus ? address_ : "unix:path=/nonexistent/corvinet-test-bus");
    ASSERT_TRUE(shell.OpenFolder(folder_));
    ASSERT_TRUE(Eventually([&] { return !Opened().isEmpty(); }));
    EXPECT_EQ(Opened(), QStringList{url_});
    EXPECT_EQ(fileManager_.calls.size(), GetParam().fileManager ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, OpenFolderFallbackTest,
                         ::testing::Values(FallbackCase{"NoBus", false, false},
                                           FallbackCase{"NobodyOffersTheFileManager", true, false},
                                           FallbackCase{"FileManagerFails", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinuxShellFolderTest, NeitherBusNorXdgOpenIsFalse) {
    qputenv("PATH", dir_.filePath("opened").toUtf8());  // an empty folder
    LinuxShell shell({}, "unix:path=/nonexistent/corvinet-test-bus");
    EXPECT_FALSE(shell.OpenFolder(folder_));
}

}  // namespace

#include "LinuxShellFolderTest.moc"
