/*
 * Drives the whole installer sequence through its real dialogs, against a scripted device link,
 * fake prompts and the fake platform. A DialogScript polls for the active modal dialog and plays
 * the next user step on it, while RunInstaller goes through the readme, the licence, the wait,
 * detection and install. Each test then compares the exit code, the message-box texts, the files
 * opened and the calls the fake link recorded. Table cases share one fixture, so each loop resets
 * the boxes, the answers and the link before running.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "CDlgDeviceWork.h"
#include "CDlgLicense.h"
#include "CDlgWellcome.h"
#include "FakeDeviceLink.h"
#include "InstallerPrompts.h"
#include "InstallerSequence.h"
#include "InstallerText.h"
#include "ScopedPlatform.h"
#include "StallWatch.h"

namespace {

using Answer = UiServices::Answer;
namespace text = installer_text;

// Answers the password and host-key questions from its fields and records the host each question
// was about; asking for an address always gets no answer.
class FakePrompts : public InstallerPrompts {
  public:
    std::optional<DeviceAddress> AskDeviceAddress(const DeviceAddress&) override { return std::nullopt; }
    std::optional<QString> AskPassword(const DeviceAddress& address) override {
        asked.append(address.host);
        return password;
    }
    bool TrustHostKeys(const DeviceAddress& address, const QString& fingerprints) override {
        trustQuestions.append(address.host + ": " + fingerprints);
        return trust;
    }
    // std::nullopt here plays a user who gives no password; the "password not given" case expects
    // the manual question then.
    std::optional<QString> password = "lab-secret";
    bool trust = true;
    QStringList asked;
    QStringList trustQuestions;
};

// Clicks the first button under the dialog whose caption matches exactly, and fails the test on a
// disabled one. ASSERT and FAIL leave only this function, so the calling step still reports itself
// done.
void Click(QWidget* dialog, const QString& caption) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == caption) {
            ASSERT_TRUE(button->isEnabled()) << caption.toStdString();
            button->click();
            return;
        }
    }
    FAIL() << "no button " << caption.toStdString();
}

// What the user does in the dialogs, one step per dialog shown; a step returns false
// while the dialog is not yet in the state it acts on.
using Step = std::function<bool(QWidget* modal)>;

// Acts only on the readme dialog; on any other modal it returns false, and the script tries again
// on the next poll.
Step Readme(const QString& button) {
    return [button](QWidget* modal) {
        if (!qobject_cast<CDlgWellcome*>(modal)) {
            return false;
        }
        Click(modal, button);
        return true;
    };
}

// With accept false the accept click is skipped and only the named button is pressed.
Step License(const QString& button, bool accept = true) {
    return [button, accept](QWidget* modal) {
        if (!qobject_cast<CDlgLicense*>(modal)) {
            return false;
        }
        if (accept) {
            Click(modal, text::kAccept);
        }
        Click(modal, button);
        return true;
    };
}

// Waits until the licence dialog has switched to its waiting state, so that Cancel interrupts the
// wait for the device and not the licence choice.
Step CancelWhileWaiting() {
    return [](QWidget* modal) {
        auto* license = qobject_cast<CDlgLicense*>(modal);
        if (!license || !license->Waiting()) {
            return false;
        }
        Click(modal, "Cancel");
        return true;
    };
}

// Plays the steps on the modal dialogs as they come up; the steps left are the ones the
// sequence never reached.
class DialogScript {
  public:
    // A step is removed only when it returns true, so a dialog that is not ready yet is tried
    // again 5 ms later. The timer fires inside the modal dialogs' event loops, which is how the
    // steps reach the dialogs RunInstaller opens.
    explicit DialogScript(QList<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && !steps_.isEmpty() && steps_.front()(modal)) {
                steps_.removeFirst();
            }
        });
        timer_.start(5);
    }
    // The steps never played; Run expects none left once the sequence returns.
    qsizetype Left() const { return steps_.size(); }

  private:
    QList<Step> steps_;
    QTimer timer_;
};

// A detection answer for an arm64 Debian device, matching the one .deb file that SetUp writes.
const QString kDebianArm64 = "Linux aarch64\n--\nID=debian\n--\narm64\n";
constexpr int kTickMs = 10;

class InstallerSequence : public ::testing::Test {
  protected:
    // Each case finds a readme, a licence, the help file and one arm64 package in a fresh
    // temporary folder. That package is the one every successful install must name, with its full
    // path.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/";
        Write("readme.txt", "Read me first.");
        Write("License.txt", "The licence.");
        Write(text::kHelpFile, "%PDF-1.4");
        Write("corvinet_1.0_arm64.deb", "!<arch>");
        link.detectAnswer = kDebianArm64;
    }
    // The file closes when the QFile goes out of scope, so its bytes are on disk before the run
    // reads them.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The script lives exactly as long as RunInstaller runs, so its timer stops with the sequence.
    // Any step left over shows that the sequence ended before the user got to act.
    int Run(QList<Step> steps) {
        DialogScript script(std::move(steps));
        const int exit = RunInstaller(folder, link, address, prompts, kTickMs);
        EXPECT_EQ(script.Left(), 0) << "the sequence ended before every dialog step";
        return exit;
    }
    // Every message box must carry the installer's title; only the texts are returned for
    // comparison.
    QStringList BoxTexts() const {
        QStringList texts;
        for (const FakeUiServices::Box& box : platform.ui.boxes) {
            EXPECT_EQ(box.title, text::kTitle);
            texts.append(box.text);
        }
        return texts;
    }

    // Declared first, the fake platform is destroyed last, after the link and the prompts that the
    // fixture hands to the sequence.
    ScopedPlatform platform;
    QTemporaryDir dir;
    QString folder;
    FakeDeviceLink link;
    FakePrompts prompts;
    // The host is what the prompts record and what the trust question must name.
    DeviceAddress address{.host = "handheld.lab", .user = "corvuser", .port = 22};
};

TEST_F(InstallerSequence, TheWaitForTheDeviceEndsInItsState) {
    struct Case {
        const char* what;
        QList<Connection> states;
        QList<Step> steps;
        QList<Answer> answers;
        int exit;
        QStringList boxes;
        QStringList opened;  // below the folder
        int stateCalls;      // -1: any number (the user cancels the wait)
        bool installed;
    };
    // Boxes take their answers in order from answers. In the first cancel case, Yes to the manual
    // question opens the folder itself (the "" entry becomes folder + ""), and Yes to the guide
    // opens the help file. Waiting, Waiting, Waiting, Connected gives four State calls: one when
    // Install is pressed, then more until the state leaves Waiting.
    const Case cases[] = {
        {"connected at once: Install goes on without a tick",
         {Connection::Connected},
         {Readme("Next>"), License("Install")},
         {Answer::Ok, Answer::Yes},
         kInstallerDone,
         {text::kInstalled, text::kQuickStartGuide},
         {text::kHelpFile},
         1,
         true},
        {"connected after some ticks",
         {Connection::Waiting, Connection::Waiting, Connection::Waiting, Connection::Connected},
         {Readme("Next>"), License("Install")},
         {Answer::Ok, Answer::No},
         kInstallerDone,
         {text::kInstalled, text::kQuickStartGuide},
         {},
         4,
         true},
        {"refused by the device",
         {Connection::Waiting, Connection::Failed},
         {Readme("Next>"), License("Install")},
         {},
         kNoDeviceConnection,
         {text::kNoConnection},
         {},
         2,
         false},
        {"the attempt was abandoned",
         {Connection::Abandoned},
         {Readme("Next>"), License("Install")},
         {},
         kNoDeviceConnection,
         {text::kNoConnection},
         {},
         1,
         false},
        {"cancelled during the wait: the manual way, then the guide",
         {Connection::Waiting},
         {Readme("Next>"), License("Install"), CancelWhileWaiting()},
         {Answer::Yes, Answer::Yes},
         kInstallerDone,
         {text::kManualQuestion, text::kQuickStartGuide},
         {"", text::kHelpFile},
         -1,
         false},
        {"cancelled during the wait, manual way declined: no guide either",
         {Connection::Waiting},
         {Readme("Next>"), License("Install"), CancelWhileWaiting()},
         {Answer::No},
         kInstallerDone,
         {text::kManualQuestion},
         {},
         -1,
         false},
        {"cancelled before Install: no offer",
         {Connection::Connected},
         {Readme("Next>"), License("Cancel")},
         {},
         kInstallerDone,
         {},
         {},
         0,
         false},
        {"readme cancelled", {Connection::Connected}, {Readme("Cancel")}, {}, kInstallerDone, {}, {}, 0, false},
        {"back to the readme and forward again",
         {Connection::Connected},
         {Readme("Next>"), License("<Back", false), Readme("Next>"), License("Install")},
         {Answer::Ok, Answer::No},
         kInstallerDone,
         {text::kInstalled, text::kQuickStartGuide},
         {},
         1,
         true},
        {"back to the readme, then cancelled there",
         {Connection::Connected},
         {Readme("Next>"), License("<Back"), Readme("Cancel")},
         {},
         kInstallerDone,
         {},
         {},
         0,
         false},
    };
    // The link is replaced by a fresh one each case so its counters start at zero; its detection
    // answer is empty by default and must be set again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.ui.boxes.clear();
        platform.ui.answers = c.answers;
        platform.shell.opened.clear();
        link = FakeDeviceLink();
        link.detectAnswer = kDebianArm64;
        link.states = c.states;

        EXPECT_EQ(Run(c.steps), c.exit);
        EXPECT_EQ(BoxTexts(), c.boxes);
        QStringList opened;
        for (const QString& name : c.opened) {
            opened.append(folder + name);
        }
        EXPECT_EQ(platform.shell.opened, opened);
        // After a cancel, the number of State calls depends on how many ticks passed before the
        // click, so only at least one is required.
        if (c.stateCalls >= 0) {
            EXPECT_EQ(link.stateCalls, c.stateCalls);
        } else {
            EXPECT_GE(link.stateCalls, 1);
        }
        // Start is called once in every case, even when the readme is cancelled and State is never
        // called.
        EXPECT_EQ(link.starts, 1);
        // Detection and install happen only in the cases that reach a connected device and go on.
        // The install gets the package's full path and the prompt's password.
        EXPECT_EQ(link.detections, c.installed ? 1 : 0);
        if (c.installed) {
            EXPECT_EQ(link.installs, (QList<QStringList>{{folder + "corvinet_1.0_arm64.deb", "lab-secret"}}));
        } else {
            EXPECT_TRUE(link.installs.isEmpty());
        }
    }
}

TEST_F(InstallerSequence, WhatTheDeviceIsDecidesBetweenInstallingAndTheManualWay) {
    // Three install outcomes: apt-get ran and ended with status 100, the copy never happened, and
    // sudo did not accept the password.
    const InstallResult failed{
        .copied = true, .authorised = true, .status = 100, .output = "E: Unable to locate package"};
    const InstallResult notCopied{.copied = false, .status = -1, .output = "mktemp: Read-only file system"};
    const InstallResult refused{
        .copied = true, .authorised = false, .status = -1, .output = "sudo: 1 incorrect password attempt"};
    struct Case {
        const char* what;
        std::optional<QString> answer;
        InstallResult result;
        std::optional<QString> password;
        int exit;
        QStringList boxes;
        bool installs;
    };
    // A failure box holds the reason, a blank line, the device's output, a blank line and the
    // manual question. armhf gets no package here because SetUp's folder holds only an arm64 one.
    const Case cases[] = {
        {"no answer",
         std::nullopt,
         {},
         "pw",
         kInstallerDone,
         {text::kNotSupportedManual, text::kQuickStartGuide},
         false},
        {"not Linux",
         "Darwin arm64\n--\n--\n",
         {},
         "pw",
         kInstallerDone,
         {text::kUnsupportedOs, text::kNotSupportedManual, text::kQuickStartGuide},
         false},
        {"not Debian",
         "Linux aarch64\n--\nID=fedora\n--\n\n",
         {},
         "pw",
         kInstallerDone,
         {text::kNotSupportedManual, text::kQuickStartGuide},
         false},
        {"no package for the processor",
         "Linux armv7l\n--\nID=debian\n--\narmhf\n",
         {},
         "pw",
         kInstallerDone,
         {text::kNoPackageManual, text::kQuickStartGuide},
         false},
        {"password not given",
         kDebianArm64,
         {},
         std::nullopt,
         kInstallerDone,
         {text::kManualQuestion, text::kQuickStartGuide},
         false},
        {"the package manager failed",
         kDebianArm64,
         failed,
         "pw",
         kInstallFailed,
         {"The installation failed: the package manager ended with exit status 100.\n\nE: Unable to locate "
          "package\n\n" +
              text::kManualQuestion,
          text::kQuickStartGuide},
         true},
        {"sudo refused the password",
         kDebianArm64,
         refused,
         "pw",
         kInstallFailed,
         {"The installation failed: sudo on the device did not accept the password.\n\n"
          "sudo: 1 incorrect password attempt\n\n" +
              text::kManualQuestion,
          text::kQuickStartGuide},
         true},
        {"the package never reached the device",
         kDebianArm64,
         notCopied,
         "pw",
         kInstallFailed,
         {"The installation failed: the package could not be copied to the device.\n\n"
          "mktemp: Read-only file system\n\n" +
              text::kManualQuestion,
          text::kQuickStartGuide},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.ui.boxes.clear();
        // Three No answers cover the longest chain of boxes in this table (the not-Linux case), so
        // no case opens a folder or the guide.
        platform.ui.answers = {Answer::No, Answer::No, Answer::No};
        link = FakeDeviceLink();
        link.detectAnswer = c.answer;
        link.installResult = c.result;
        prompts.password = c.password;

        EXPECT_EQ(Run({Readme("Next>"), License("Install")}), c.exit);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(link.installs.size(), c.installs ? 1 : 0);
        EXPECT_TRUE(platform.shell.opened.isEmpty());
    }
    EXPECT_EQ(platform.ui.waitDepth, 0);
}

TEST_F(InstallerSequence, OnFirstContactTheHostKeysAreShownAndTrustedOnlyOnYes) {
    // Copied before the loop while link still holds its default scanned keys, so that later cases
    // can set scannedKeys to nothing and still compare against them.
    const HostKeys keys = *link.scannedKeys;
    struct Case {
        const char* what;
        bool trust;
        std::optional<HostKeys> scanned;
        Connection afterTrust;
        int exit;
        QStringList boxes;
        bool asked;
        bool trusted;
    };
    const Case cases[] = {
        {"Yes: trusted, then installed",
         true,
         keys,
         Connection::Connected,
         kInstallerDone,
         {text::kInstalled, text::kQuickStartGuide},
         true,
         true},
        {"No: nothing trusted, the manual way offered",
         false,
         keys,
         Connection::Connected,
         kInstallerDone,
         {text::kHostKeyNotTrustedManual, text::kQuickStartGuide},
         true,
         false},
        {"no key read from the device",
         true,
         std::nullopt,
         Connection::Connected,
         kNoDeviceConnection,
         {text::kNoConnection},
         false,
         false},
        {"the device not reached with the trusted keys",
         true,
         keys,
         Connection::Failed,
         kNoDeviceConnection,
         {text::kNoConnection},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.ui.boxes.clear();
        platform.ui.answers = {Answer::No, Answer::No};
        platform.shell.opened.clear();
        link = FakeDeviceLink();
        // The device reports an unknown host key on the second State call, which sends the run
        // down the scan-and-trust path.
        link.states = {Connection::Waiting, Connection::UnknownHostKey};
        link.detectAnswer = kDebianArm64;
        link.scannedKeys = c.scanned;
        link.trustAnswer = c.afterTrust;
        prompts.trust = c.trust;
        prompts.trustQuestions.clear();

        EXPECT_EQ(Run({Readme("Next>"), License("Install")}), c.exit);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(link.scans, 1);
        // The prompt records "host: fingerprints", so this also checks that the prompt was shown
        // the scanned fingerprints.
        EXPECT_EQ(prompts.trustQuestions, c.asked ? QStringList{"handheld.lab: " + keys.fingerprints} : QStringList{});
        EXPECT_EQ(link.trusted, c.trusted ? QList<QByteArray>{keys.lines} : QList<QByteArray>{})
            << "what is trusted is what was shown";
        // An install runs only on Yes and a finished run; the "no key read" case has trust true
        // but ends without a connection.
        const bool installed = c.exit == kInstallerDone && c.trust;
        EXPECT_EQ(link.installs.size(), installed ? 1 : 0);
        EXPECT_EQ(link.detections, installed ? 1 : 0);
        EXPECT_TRUE(platform.shell.opened.isEmpty());
    }
    EXPECT_EQ(platform.ui.waitDepth, 0);
    // The question shows the fingerprints whole: the SHA256 hash and the key type.
    const QString question = text::TrustHostKeysQuestion(address, keys.fingerprints);
    EXPECT_TRUE(question.contains("handheld.lab")) << question.toStdString();
    EXPECT_TRUE(question.contains("256 SHA256:QjB6zOjkj/EX38B3 handheld.lab (ED25519)")) << question.toStdString();
}

TEST_F(InstallerSequence, WithoutTheSshClientOnlyTheManualWayIsOfferedAndNoDialogShows) {
    // Without the client no dialog opens, so the script has no steps. Yes to the manual way opens
    // the folder and No declines the guide, and Start is never called.
    link.clientPresent = false;
    platform.ui.answers = {Answer::Yes, Answer::No};
    EXPECT_EQ(Run({}), kInstallerDone);
    EXPECT_EQ(BoxTexts(), (QStringList{text::kNoConnectionManual, text::kQuickStartGuide}));
    EXPECT_EQ(platform.shell.opened, QStringList{folder});
    EXPECT_EQ(link.starts, 0);
}

// A copy or an apt-get that failed is one more failure of the automatic way: what failed,
// then the manual way; Yes opens the folder, and the guide is offered after it.
TEST_F(InstallerSequence, AFailedCopyOrAptGetOffersTheManualWay) {
    struct Case {
        const char* what;
        InstallResult result;
        QString failure;
    };
    const Case cases[] = {
        {"the copy failed",
         {.copied = false, .status = -1, .output = "scp: /tmp: No space left on device"},
         "The installation failed: the package could not be copied to the device.\n\n"
         "scp: /tmp: No space left on device"},
        {"apt-get failed",
         {.copied = true,
          .authorised = true,
          .status = 100,
          .output = "E: Sub-process /usr/bin/dpkg returned an error"},
         "The installation failed: the package manager ended with exit status 100.\n\n"
         "E: Sub-process /usr/bin/dpkg returned an error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.ui.boxes.clear();
        // Yes to both boxes opens the folder for the manual way, then the help file for the guide,
        // in that order.
        platform.ui.answers = {Answer::Yes, Answer::Yes};
        platform.shell.opened.clear();
        link = FakeDeviceLink();
        link.detectAnswer = kDebianArm64;
        link.installResult = c.result;

        EXPECT_EQ(Run({Readme("Next>"), License("Install")}), kInstallFailed);
        EXPECT_EQ(BoxTexts(), (QStringList{c.failure + "\n\n" + text::kManualQuestion, text::kQuickStartGuide}));
        ASSERT_FALSE(platform.ui.boxes.isEmpty());
        // The failure box is an information box with Yes and No buttons.
        EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Information);
        EXPECT_EQ(platform.ui.boxes[0].buttons, UiServices::Buttons::YesNo);
        EXPECT_EQ(platform.shell.opened, (QStringList{folder, folder + text::kHelpFile}));
        EXPECT_EQ(link.installs.size(), 1);
    }
}

// The guide is offered also when its file is missing; a Yes then hears that it is missing.
TEST_F(InstallerSequence, WithoutTheHelpFileTheGuideIsOfferedAndAYesToldItIsMissing) {
    QFile::remove(folder + text::kHelpFile);
    struct Case {
        Answer answer;
        QStringList boxes;
    };
    const Case cases[] = {
        {Answer::Yes, {text::kInstalled, text::kQuickStartGuide, text::HelpFileMissing(folder)}},
        {Answer::No, {text::kInstalled, text::kQuickStartGuide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == Answer::Yes ? "Yes" : "No");
        platform.ui.boxes.clear();
        platform.ui.answers = {Answer::Ok, c.answer};
        link = FakeDeviceLink();
        link.detectAnswer = kDebianArm64;
        EXPECT_EQ(Run({Readme("Next>"), License("Install")}), kInstallerDone);
        EXPECT_EQ(BoxTexts(), c.boxes);
        // The last box tells the two answers apart: after Yes it is the missing-file warning,
        // after No it is the guide question itself.
        EXPECT_EQ(platform.ui.boxes.last().icon,
                  c.answer == Answer::Yes ? UiServices::Icon::Warning : UiServices::Icon::Information);
        EXPECT_TRUE(platform.shell.opened.isEmpty());
    }
    // The missing-file text names the file and the folder, with the folder followed directly by a
    // full stop.
    EXPECT_TRUE(text::HelpFileMissing(folder).contains(folder + "."));
    EXPECT_TRUE(text::HelpFileMissing(folder).contains(text::kHelpFile));
}

// Every call that waits on the device runs off the window's thread under a dialog that
// says what is being done. Held by the device for two seconds, the window keeps ticking;
// let go, the sequence goes on; cancelled, the call ends at once (Cancel lets the fake's
// call go as killing ssh ends the real one) and the sequence stops with the manual way,
// never with a word of success.
TEST_F(InstallerSequence, ACallHeldByTheDeviceNeitherStallsTheWindowNorOutlivesCancel) {
    struct Case {
        const char* what;
        QString call;
        QString shown;
        bool firstContact;
        bool cancel;
        QList<Answer> answers;
        QStringList boxes;
        int installs;
    };
    // A run that goes on ends with the installed box and the guide; a cancelled run ends with the
    // manual question alone, answered No.
    const QStringList installed = {text::kInstalled, text::kQuickStartGuide};
    const QStringList stopped = {text::kManualQuestion};
    const Case cases[] = {
        {"detection let go", "Detect", text::kDetecting, false, false, {Answer::Ok, Answer::No}, installed, 1},
        {"detection cancelled", "Detect", text::kDetecting, false, true, {Answer::No}, stopped, 0},
        {"reading the host keys let go",
         "ScanHostKeys",
         text::kReadingHostKeys,
         true,
         false,
         {Answer::Ok, Answer::No},
         installed,
         1},
        {"reading the host keys cancelled",
         "ScanHostKeys",
         text::kReadingHostKeys,
         true,
         true,
         {Answer::No},
         stopped,
         0},
        {"connecting with the trusted keys cancelled",
         "TrustHostKeys",
         text::kConnecting,
         true,
         true,
         {Answer::No},
         stopped,
         0},
        {"copy and apt-get let go",
         "Install",
         text::kCopyingAndInstalling,
         false,
         false,
         {Answer::Ok, Answer::No},
         installed,
         1},
        {"copy and apt-get cancelled", "Install", text::kCopyingAndInstalling, false, true, {Answer::No}, stopped, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.ui.boxes.clear();
        platform.ui.answers = c.answers;
        // HeldCall is new each case, so its release flag and call count start fresh.
        HeldCall held;
        link = FakeDeviceLink();
        // UnknownHostKey as the first state sends the run through ScanHostKeys and TrustHostKeys;
        // Connected skips both.
        link.states = {c.firstContact ? Connection::UnknownHostKey : Connection::Connected};
        link.detectAnswer = kDebianArm64;
        link.holdIn = c.call;
        link.held = &held;

        std::optional<StallWatch> watch;
        QElapsedTimer heldFor;
        QElapsedTimer sinceCancel;
        qint64 longestGap = -1;
        QStringList shown;
        // Acts only on the work dialog, and only once the held call has really entered Hold. It
        // then returns false until two seconds have passed, which keeps the dialog open under the
        // stall watch.
        const Step whileHeld = [&](QWidget* modal) {
            if (!qobject_cast<CDlgDeviceWork*>(modal) || held.Calls() == 0) {
                return false;
            }
            // On the first visit the watch starts ticking on the window's thread, and the dialog's
            // labels and title are taken once.
            if (!watch) {
                watch.emplace();
                heldFor.start();
                for (QLabel* label : modal->findChildren<QLabel*>()) {
                    shown.append(label->text());
                }
                EXPECT_EQ(modal->windowTitle(), text::kInstallingTitle);
            }
            if (heldFor.elapsed() < 2000) {
                return false;
            }
            // With ticks every 10 ms, a longest gap under 200 ms means the window kept handling
            // events while the device call waited.
            longestGap = watch->LongestMs();
            if (c.cancel) {
                sinceCancel.start();
                // Cancel must free the held call through the link; sinceCancel then measures how
                // long the call took to end.
                Click(modal, "Cancel");
            } else {
                held.Release();
            }
            return true;
        };

        // Even a cancel ends with kInstallerDone, whereas a failed install returns kInstallFailed.
        EXPECT_EQ(Run({Readme("Next>"), License("Install"), whileHeld}), kInstallerDone);
        EXPECT_GE(longestGap, 0);
        EXPECT_LT(longestGap, 200);
        EXPECT_EQ(shown, QStringList{c.shown});
        if (c.cancel) {
            // Not let go by Cancel, the fake would hold the call for seconds more.
            EXPECT_LT(sinceCancel.elapsed(), 1500);
        }
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(link.cancels, c.cancel ? 1 : 0);
        EXPECT_EQ(held.Calls(), 1);
        // In the cancelled install, Install was entered before the cancel and records its
        // arguments once Hold returns, so one install is still counted.
        EXPECT_EQ(link.installs.size(), c.installs);
        EXPECT_TRUE(platform.shell.opened.isEmpty());
    }
    EXPECT_EQ(platform.ui.waitDepth, 0);
}

// Checks the dialogs on their own, without RunInstaller. The readme shows Latin-1 bytes decoded,
// and on the licence, Install is enabled only while the accept choice is set.
TEST_F(InstallerSequence, TheDialogsShowTheTextsAndTheLicenceGuardsInstall) {
    Write("readme.txt", "Lizenz f\xFCr alle");
    CDlgWellcome readme(folder);
    EXPECT_EQ(readme.windowTitle(), text::kReadmeTitle);
    EXPECT_EQ(readme.Text(), QString::fromLatin1("Lizenz f\xFCr alle"));

    // With Waiting as the only state, the licence dialog stays in its waiting state after Install
    // for the checks below.
    link.states = {Connection::Waiting};
    CDlgLicense license(folder, link, kTickMs);
    license.show();
    // Install is looked up directly, not through Click, because it must be checked while disabled
    // and Click fails on a disabled button.
    auto* install = [&] {
        for (QAbstractButton* b : license.findChildren<QAbstractButton*>()) {
            if (b->text() == "Install") {
                return b;
            }
        }
        return static_cast<QAbstractButton*>(nullptr);
    }();
    ASSERT_NE(install, nullptr);
    auto* licenceText = license.findChild<QPlainTextEdit*>();
    ASSERT_NE(licenceText, nullptr);
    EXPECT_EQ(licenceText->toPlainText(), "The licence.");
    EXPECT_EQ(license.windowTitle(), text::kLicenseTitle);
    EXPECT_FALSE(install->isEnabled());
    Click(&license, text::kAccept);
    EXPECT_TRUE(install->isEnabled());
    // Declining disables Install again, so an earlier accept does not count once the choice is
    // changed back.
    Click(&license, text::kDecline);
    EXPECT_FALSE(install->isEnabled());
    Click(&license, text::kAccept);
    Click(&license, "Install");

    // The waiting state: nothing to choose any more, the licence gives way to the wait.
    EXPECT_TRUE(license.Waiting());
    EXPECT_TRUE(license.isVisible());
    EXPECT_EQ(license.windowTitle(), text::kInstallingTitle);
    EXPECT_FALSE(install->isEnabled());
    for (QRadioButton* radio : license.findChildren<QRadioButton*>()) {
        EXPECT_FALSE(radio->isEnabled());
    }
    EXPECT_FALSE(licenceText->isVisible());
    bool waitingShown = false;
    for (QLabel* label : license.findChildren<QLabel*>()) {
        waitingShown = waitingShown || (label->text() == text::kWaiting && label->isVisible());
    }
    EXPECT_TRUE(waitingShown);
}

}  // namespace
