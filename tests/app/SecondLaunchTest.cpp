#include <unistd.h>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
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
    }

    std::unique_ptr<QProcess> Launch() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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

TEST_F(SecondLaunchTest, ASecondLaunchBringsBackTheHiddenPageAndEnds) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    shell->Table().ShowPageByCommand(kCmdScanIp);
    shell->Table().HideCurrentPage();
    ASSERT_FALSE(shell->Window()->isVisible());

    std::unique_ptr<QProcess> second = Launch();
    ASSERT_TRUE(Finished(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(shell->Window()->isVisible());
    EXPECT_EQ(CurrentCommand(), uint32_t(kCmdScanIp));
    EXPECT_EQ(MainWindowHandle(), uint32_t(::getpid()));
}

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
