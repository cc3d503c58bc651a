#include <sys/stat.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <functional>
#include <memory>

#include "CommandId.h"
#include "FileRegistry.h"
#include "RegistryValues.h"
#include "ShellFixture.h"
#include "SingleInstance.h"

// Launches of the real program against a program folder of the test's own, with the
// first instance either in this process (so its pages can be looked at) or another
// launch of the program.
namespace {

class SecondLaunchTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The registry the launched programs use, shared through the program folder.
        registry = std::make_unique<FileRegistry>(home.filePath("Registry.json"));
        Platform::Current().registry = registry.get();
        SetCheckNetworkFolder(false);
    }

    // The launch gets this process's environment, with the program folder and any
    // `extra` variables.
    std::unique_ptr<QProcess> Launch(const QProcessEnvironment& extra = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        environment.insert("CORVINET_HOME", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(CORVINET_BINARY, QStringList());
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // Waits for a launch to end while this process keeps answering it.
    static bool Finished(QProcess& process, int timeoutMs = 20000) {
        QDeadlineTimer deadline(timeoutMs);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QTest::qWait(20);
        }
        return process.state() == QProcess::NotRunning;
    }

    // Waits until a launched program runs as the first instance and names itself.
    static bool Registered(const QProcess& process, int timeoutMs = 20000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (MainWindowHandle() == uint32_t(process.processId())) {
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    static void Stop(QProcess& process) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    std::unique_ptr<FileRegistry> registry;
};

struct PutAwayCase {
    const char* name;
    std::function<void(AppShell&)> putAway;  // the program, showing IP Scan, goes out of sight
};

void PrintTo(const PutAwayCase& c, std::ostream* out) {
    *out << c.name;
}

class PutAwayTest : public SecondLaunchTest, public ::testing::WithParamInterface<PutAwayCase> {};

TEST_P(PutAwayTest, ASecondLaunchBringsBackThePageAndEnds) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    shell->Table().ShowPageByCommand(kCmdScanIp);
    GetParam().putAway(*shell);
    Drain();

    // As a Wayland launcher starts a program: with the token that lets it raise a window.
    QProcessEnvironment launcher;
    launcher.insert("XDG_ACTIVATION_TOKEN", "launcher-token-42");
    std::unique_ptr<QProcess> second = Launch(launcher);
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(shell->Window()->isVisible());
    EXPECT_FALSE(shell->Window()->isMinimized());
    EXPECT_EQ(CurrentCommand(), uint32_t(kCmdScanIp));
    EXPECT_EQ(MainWindowHandle(), uint32_t(::getpid()));
    // Handed to Qt, which activates the window with it.
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), "launcher-token-42");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PutAwayTest,
    ::testing::Values(PutAwayCase{"Hidden", [](AppShell& shell) { shell.Table().HideCurrentPage(); }},
                      PutAwayCase{"Minimised", [](AppShell& shell) { shell.Window()->showMinimized(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// What the session offers as XDG_RUNTIME_DIR.
enum class SessionFolder { Private, None, SomeoneElses };

std::string SessionFolderName(SessionFolder folder) {
    switch (folder) {
        case SessionFolder::Private:
            return "Private";
        case SessionFolder::None:
            return "None";
        case SessionFolder::SomeoneElses:
            return "SomeoneElses";
    }
    return "";
}

void PrintTo(SessionFolder folder, std::ostream* out) {
    *out << SessionFolderName(folder);
}

class RuntimeFolderTest : public SecondLaunchTest, public ::testing::WithParamInterface<SessionFolder> {};

// The socket's name must not be one that another user could take first in a shared
// folder: it lives in a folder that only the user can enter.
TEST_P(RuntimeFolderTest, TheSocketLivesInAFolderOnlyTheUserCanEnter) {
    QTemporaryDir foreign;
    switch (GetParam()) {
        case SessionFolder::Private:
            break;  // the fixture's
        case SessionFolder::None:
            qunsetenv("XDG_RUNTIME_DIR");
            break;
        case SessionFolder::SomeoneElses:
            if (::chown(QFile::encodeName(foreign.path()).constData(), 65534, 65534) != 0) {
                GTEST_SKIP() << "needs root to give a folder to another user";
            }
            qputenv("XDG_RUNTIME_DIR", foreign.path().toUtf8());
            break;
    }
    QFileInfo folder(QFileInfo(SingleInstance::ServerName(home.path())).path());
    if (GetParam() == SessionFolder::Private) {
        EXPECT_EQ(folder.absoluteFilePath(), runtime.path());
    }
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.absoluteFilePath()).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, ::getuid());
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // The instance listens there.
    SingleInstance instance(home.path());
    ASSERT_TRUE(instance.Acquire());
    ASSERT_TRUE(instance.Listen());
    EXPECT_TRUE(QFileInfo::exists(folder.absoluteFilePath() + "/" +
                                  QFileInfo(SingleInstance::ServerName(home.path())).fileName()));
}

INSTANTIATE_TEST_SUITE_P(Sessions, RuntimeFolderTest,
                         ::testing::Values(SessionFolder::Private, SessionFolder::None, SessionFolder::SomeoneElses),
                         [](const auto& info) { return SessionFolderName(info.param); });

TEST_F(SecondLaunchTest, ASecondLaunchRewritesAStaleMainWindowValue) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    SetMainWindowHandle(1);  // as an instance that crashed would have left it
    std::unique_ptr<QProcess> second = Launch();
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(MainWindowHandle(), uint32_t(::getpid()));
    EXPECT_EQ(CurrentCommand(), uint32_t(kCmdShareFolder));
}

TEST_F(SecondLaunchTest, OnlyTheFirstOfTwoLaunchedProgramsStays) {
    std::unique_ptr<QProcess> first = Launch();
    ASSERT_TRUE(Registered(*first));
    std::unique_ptr<QProcess> second = Launch();
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(MainWindowHandle(), uint32_t(first->processId()));
    Stop(*first);
}

TEST_F(SecondLaunchTest, AnInstanceKilledOutrightDoesNotBlockTheNext) {
    std::unique_ptr<QProcess> crashed = Launch();
    ASSERT_TRUE(Registered(*crashed));
    crashed->kill();  // SIGKILL: no shutdown, the socket file stays behind
    ASSERT_TRUE(crashed->waitForFinished(10000));

    ASSERT_EQ(Start(), AppShell::Start::Running);
    EXPECT_EQ(MainWindowHandle(), uint32_t(::getpid()));
    shell->Table().ShowPageByCommand(kCmdWakeOnLan);
    shell->Table().HideCurrentPage();

    std::unique_ptr<QProcess> second = Launch();
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(shell->Window()->isVisible());
    EXPECT_EQ(CurrentCommand(), uint32_t(kCmdWakeOnLan));
}

TEST_F(SecondLaunchTest, TheSystemsRequestToEndGoesThroughTheNormalShutdown) {
    std::unique_ptr<QProcess> program = Launch();
    ASSERT_TRUE(Registered(*program));
    // A launch is answered from the running event loop: by then the start page is up.
    std::unique_ptr<QProcess> second = Launch();
    ASSERT_TRUE(Finished(*second));
    program->terminate();  // SIGTERM, as when the session ends
    ASSERT_TRUE(program->waitForFinished(10000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    // Shutdown stored the page that was showing and wrote the settings file.
    EXPECT_EQ(StoredVisiblePage(), uint32_t(kCmdShareFolder));
}

TEST_F(SecondLaunchTest, TheLockIsPerProgramFolder) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.Acquire());
    SingleInstance here(home.path());
    EXPECT_FALSE(here.Acquire());
    EXPECT_NE(SingleInstance::ServerName(other.path()), SingleInstance::ServerName(home.path()));
}

}  // namespace
