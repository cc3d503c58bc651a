/*
 * Tests the path a file manager's "Browse network shares..." request takes. SingleInstance turns
 * socket messages into signals. The running window opens CDlgBrowseShares and answers the launcher
 * at once. A launched process and a window started for the request both reach the dialog. The
 * plug-in switch installs and removes the file manager actions. FileManagerRequest::Decide turns a
 * chosen share into a folder, URL or print action. Senders that block for an answer run on threads
 * of their own, while the test thread's event loop serves them and timers act inside the dialog's
 * modal loop.
 */
#include <QApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "CDlgBrowseShares.h"
#include "FileManagerActions.h"
#include "FileManagerRequest.h"
#include "HubEvent.h"
#include "ShareList.h"
#include "ShellFixture.h"
#include "SingleInstance.h"

// A file manager's "Browse network shares..." action: the request reaching the running
// window, the actions following the plug-in switch, and what a choice opens.
namespace {

using Action = FileManagerRequest::Choice::Action;
using Kind = ShareService::Kind;

class FileManagerRequestTest : public ShellFixture {
  protected:
    // Runs `send` on a thread of its own (it waits for the answer, which this thread's
    // event loop gives) and returns what it returned.
    static std::optional<qint64> SendFromThread(const std::function<std::optional<qint64>()>& send) {
        // Written only by the sender thread and read after join, so no lock is needed.
        std::optional<qint64> answer;
        std::atomic<bool> done = false;
        std::thread sender([&] {
            answer = send();
            done = true;
        });
        // qWaitFor keeps processing this thread's events, and that is how the server side here can
        // answer the blocked sender; a plain join would deadlock.
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
        // Even after a timed-out wait, join still blocks until `send` returns on its own.
        sender.join();
        EXPECT_TRUE(finished);
        return answer;
    }

    // True when every listed action file is recognised as ours; a missing file fails IsOurs. An
    // empty list also returns true.
    bool ActionsInstalled() const {
        for (const FileManagerActions::File& file : FileManagerActions(data.path()).Files()) {
            if (!FileManagerActions::IsOurs(file.path)) {
                return false;
            }
        }
        return true;
    }
    // Counts any existing file at an action path, whether ours or not.
    bool AnyActionInstalled() const {
        for (const FileManagerActions::File& file : FileManagerActions(data.path()).Files()) {
            if (QFileInfo::exists(file.path)) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(FileManagerRequestTest, EachMessageReachesItsSignalWithTheLaunchersToken) {
    SingleInstance instance(home.path());
    ASSERT_TRUE(instance.Acquire());
    ASSERT_TRUE(instance.Listen());
    QSignalSpy browse(&instance, &SingleInstance::BrowseShares);
    QSignalSpy page(&instance, &SingleInstance::ShowToolPage);
    const QString folder = home.path();

    // The answer is the pid of the answering process, here this test process.
    EXPECT_EQ(SendFromThread([&] { return SingleInstance::SendBrowseShares(folder, "fm-token-7", 10000); }),
              qint64(::getpid()));
    ASSERT_EQ(browse.count(), 1);
    EXPECT_EQ(browse.at(0).at(0).toByteArray(), "fm-token-7");
    EXPECT_EQ(page.count(), 0);

    // The message a later launch of the window sends still shows its page.
    EXPECT_EQ(SendFromThread([&] { return SingleInstance::SendShowToolPage(folder, kCmdPing, {}, 10000); }),
              qint64(::getpid()));
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page.at(0).at(0).toUInt(), uint32_t(kCmdPing));
    EXPECT_EQ(browse.count(), 1);

    // A message of neither kind is refused without an answer.
    const bool answered = SendFromThread([&]() -> std::optional<qint64> {
                              // Speaks the protocol by hand to send a message of neither known
                              // kind; the lambda returns a value only when the server sends back a
                              // line.
                              QLocalSocket socket;
                              socket.connectToServer(SingleInstance::ServerName(folder));
                              if (!socket.waitForConnected(10000)) {
                                  return std::nullopt;
                              }
                              socket.write("1359 0\n");
                              socket.waitForBytesWritten(10000);
                              socket.waitForReadyRead(10000);
                              return socket.canReadLine() ? std::optional<qint64>(1) : std::nullopt;
                          }).has_value();
    EXPECT_FALSE(answered);
    // Still 2 in total: the unknown message raised neither signal.
    EXPECT_EQ(browse.count() + page.count(), 2);
}

TEST_F(FileManagerRequestTest, TheRunningWindowOpensBrowseSharesAndAnswersTheLaunchAtOnce) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    // The page starts hidden so that the request must make the window visible.
    shell->Table().HideCurrentPage();
    Drain();
    const QString folder = home.path();
    auto send = [&] { return SingleInstance::SendBrowseShares(folder, {}, AppShell::kWakeTimeoutMs); };

    // Browse Shares runs its own event loop: what the test does while it is open, it does
    // from a timer inside that loop.
    struct Seen {
        bool dialog = false;
        bool windowVisible = false;
        bool busy = false;
        QString location = "not seen";
        bool firstAnsweredWhileOpen = false;
        std::optional<qint64> secondAnswer;
        bool stillTheOneDialog = false;
    } seen;
    std::atomic<bool> firstDone = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDlgBrowseShares*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        // Stopped first so this handler runs once: the waits below process events and would let
        // the timer fire again inside it.
        poll.stop();
        seen.dialog = true;
        seen.windowVisible = shell->Window()->isVisible();
        seen.busy = shell->BrowseRequest()->Busy();
        seen.location = dialog->Location();
        // The launch has its answer while the dialog is open: a handler that waited for
        // the dialog would keep it past its time-out.
        seen.firstAnsweredWhileOpen = QTest::qWaitFor([&] { return firstDone.load(); }, 10000);
        // A second request while it is open brings the window forward and opens no second one.
        seen.secondAnswer = SendFromThread(send);
        Drain();
        seen.stillTheOneDialog = QApplication::activeModalWidget() == dialog;
        dialog->reject();
    });
    poll.start();

    EXPECT_EQ(SendFromThread([&] {
                  std::optional<qint64> answer = send();
                  firstDone = true;
                  return answer;
              }),
              qint64(::getpid()));
    // Ends once the dialog was seen and rejected and the request no longer counts as busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.dialog && !shell->BrowseRequest()->Busy(); }, 20000));
    EXPECT_TRUE(seen.windowVisible);
    EXPECT_TRUE(seen.busy);
    EXPECT_TRUE(seen.firstAnsweredWhileOpen);
    // The top level: the servers the program knows.
    EXPECT_EQ(seen.location, QString());
    EXPECT_EQ(seen.secondAnswer, qint64(::getpid()));
    EXPECT_TRUE(seen.stillTheOneDialog);
    // Cancel opens nothing: the file manager the user came from is still there.
    EXPECT_TRUE(platform.shell.opened.isEmpty());
    EXPECT_TRUE(platform.shell.folders.isEmpty());
}

TEST_F(FileManagerRequestTest, TheFileManagersCommandOpensBrowseSharesInTheRunningWindow) {
    ASSERT_EQ(Start(), AppShell::Start::Running);
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CDlgBrowseShares*>(QApplication::activeModalWidget())) {
            poll.stop();
            seen = true;
            dialog->reject();
        }
    });
    poll.start();

    // As the file managers' actions run it, with this process's program folder and
    // runtime folder.
    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child process run without a display; ForwardedChannels puts
    // its output in the test log.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    launch.setProcessEnvironment(environment);
    launch.setProcessChannelMode(QProcess::ForwardedChannels);
    launch.start(CORVINET_BINARY, {"share", "browse", "--window"});
    ASSERT_TRUE(launch.waitForStarted(10000));
    // All three must hold: the dialog appeared, the launcher exited, and the window's request
    // finished.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return seen && launch.state() == QProcess::NotRunning && !shell->BrowseRequest()->Busy(); }, 30000));
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 0);

    QProcess misuse;
    // A server path together with --window is refused with exit code 2, and no dialog is expected.
    misuse.start(CORVINET_BINARY, {"share", "browse", "\\\\server", "--window"});
    ASSERT_TRUE(misuse.waitForFinished(20000));
    EXPECT_EQ(misuse.exitCode(), 2);
}

TEST_F(FileManagerRequestTest, AWindowStartedForTheRequestOpensBrowseSharesOverItsPage) {
    bool seen = false;
    bool windowVisible = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CDlgBrowseShares*>(QApplication::activeModalWidget())) {
            poll.stop();
            seen = true;
            windowVisible = shell->Window()->isVisible();
            dialog->reject();
        }
    });
    poll.start();
    // Builds the shell by hand rather than through Start(), so that StartUp receives the
    // BrowseShares launch.
    store = std::make_unique<SettingsStore>();
    shell = std::make_unique<AppShell>(*store, hub);
    ASSERT_EQ(shell->StartUp(AppShell::Launch::BrowseShares), AppShell::Start::Running);
    // The poll has rejected the dialog by the time this passes; windowVisible records the window's
    // state while the dialog was open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && !shell->BrowseRequest()->Busy(); }, 20000));
    EXPECT_TRUE(windowVisible);
}

TEST_F(FileManagerRequestTest, TheActionsAreThereFromTheFirstStartAndFollowTheSwitch) {
    ASSERT_TRUE(FileExplorerPlugIn());  // the default
    ASSERT_EQ(Start(), AppShell::Start::Running);
    EXPECT_TRUE(ActionsInstalled());

    // Stores the switch, then posts the kShareSwitches event that the running shell reacts to;
    // Drain lets it act before the checks.
    auto flip = [&](bool on) {
        ASSERT_TRUE(SetFileExplorerPlugIn(on));
        HubEvent event;
        event.type = HubEvent::kShareSwitches;
        hub.PostObject(std::move(event));
        Drain();
    };
    flip(false);
    EXPECT_FALSE(AnyActionInstalled());
    flip(true);
    EXPECT_TRUE(ActionsInstalled());

    // Off at the next start: the start takes away what an earlier run left.
    ShutDown();
    ASSERT_TRUE(SetFileExplorerPlugIn(false));
    // Puts the actions in place the way an earlier run would have left them; Install's result must
    // be empty.
    ASSERT_TRUE(FileManagerActions(data.path()).Install().empty());
    ASSERT_EQ(Start(), AppShell::Start::Running);
    EXPECT_FALSE(AnyActionInstalled());
}

TEST(FileManagerChoiceTest, AChoiceOpensThroughTheConnectionTheListHolds) {
    auto entry = [](const char* local, const char* remote, ShareEntry::Status status, Kind kind) {
        ShareEntry e;
        e.SetLocalName(local);
        e.SetRemoteName(remote);
        e.SetStatus(status);
        e.SetKind(kind);
        return e;
    };
    // The list is filled only in memory; the path is never read.
    ShareList list(QStringLiteral("/nonexistent/map.txt"));
    // "Old" has the same remote as "Docs" but is disconnected, so the match must fall on the
    // connected "Docs".
    list.Append(entry("Old", "\\\\srv\\docs", ShareEntry::StatusDisconnected, Kind::Folder));
    list.Append(entry("Docs", "\\\\srv\\docs", ShareEntry::StatusConnected, Kind::Folder));
    list.Append(entry("Laser", "\\\\srv\\laser", ShareEntry::StatusConnected, Kind::Printer));
    list.Append(entry("Ink", "\\\\srv\\ink", ShareEntry::StatusFailed, Kind::Printer));
    const QString network = "/run/user/1000/corvinet/NETWORK";

    struct Case {
        const char* name;
        QString path;
        Kind kind;
        QString networkFolder;
        FileManagerRequest::Choice expected;
    };
    // Remote names match regardless of case. A connected folder opens under the network folder by
    // its local name. An empty network folder or an unlisted share gives an smb URL,
    // percent-encoded where needed. A printer gets its local name as the connection only while
    // connected. An empty path or a bare "\\" yields the default choice.
    const Case cases[] = {
        {"nothing chosen", "", Kind::Folder, network, {}},
        {"connected folder, any case",
         "\\\\SRV\\Docs",
         Kind::Folder,
         network,
         {Action::OpenFolder, network + "/Docs", {}}},
        {"connected folder, NETWORK folder off",
         "\\\\srv\\docs",
         Kind::Folder,
         "",
         {Action::OpenUrl, "smb://srv/docs", {}}},
        {"folder not in the list", "\\\\srv\\music", Kind::Folder, network, {Action::OpenUrl, "smb://srv/music", {}}},
        {"a name the URL must encode",
         "\\\\srv\\my share #1 100%",
         Kind::Folder,
         network,
         {Action::OpenUrl, "smb://srv/my%20share%20%231%20100%25", {}}},
        {"connected printer", "\\\\srv\\LASER", Kind::Printer, network, {Action::Print, "\\\\srv\\LASER", "Laser"}},
        {"printer whose connection failed: as a guest",
         "\\\\srv\\ink",
         Kind::Printer,
         network,
         {Action::Print, "\\\\srv\\ink", {}}},
        {"no server", "\\\\", Kind::Folder, network, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileManagerRequest::Choice choice = FileManagerRequest::Decide(c.path, c.kind, list, c.networkFolder);
        // The action is compared as int and the strings as std::string, so a failure prints
        // readable values.
        EXPECT_EQ(int(choice.action), int(c.expected.action));
        EXPECT_EQ(choice.target.toStdString(), c.expected.target.toStdString());
        EXPECT_EQ(choice.connection.toStdString(), c.expected.connection.toStdString());
    }
}

}  // namespace
