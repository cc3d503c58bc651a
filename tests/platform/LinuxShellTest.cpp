/*
 * Checks LinuxShell's document, program and sound launching by putting small shell scripts, named
 * after the tools it runs, first on the PATH and reading the file each one writes. LinuxShell
 * starts programs detached, so every check polls for that file with AppearsSoon instead of waiting
 * on a process. The fixture saves PATH and the working directory in SetUp and restores them in
 * TearDown, so tests that replace PATH or change folder do not affect later tests.
 */
#include "LinuxShell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <thread>

namespace {

// Started programs run detached; give them a few seconds to leave their trace.
bool AppearsSoon(const QString& path) {
    // Polls every 10 ms up to 500 times, about five seconds, and stops as soon as the file exists.
    for (int i = 0; i < 500 && !QFile::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked once more after the loop, so a file that appears during the last wait still counts.
    return QFile::exists(path);
}

class LinuxShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        savedPath_ = qgetenv("PATH");
        savedDir_ = QDir::currentPath();
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        QDir::setCurrent(savedDir_);
    }

    QTemporaryDir dir_;
    QByteArray savedPath_;
    QString savedDir_;
    LinuxShell shell_;
};

TEST_F(LinuxShellTest, OpenDocumentHandsXdgOpenAFileUrl) {
    // A stand-in xdg-open first on the PATH writes down what it was given.
    QDir(dir_.path()).mkdir("bin");
    const QString fake = dir_.filePath("bin/xdg-open");
    const QString record = dir_.filePath("opened.txt");
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to a .part file and then renames it, so AppearsSoon only sees the record
    // once it is complete. printf puts each argument on its own line, so a single URL line means
    // exactly one argument was passed.
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(record).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", (dir_.filePath("bin") + ":" + savedPath_).toUtf8());

    ASSERT_TRUE(shell_.OpenDocument(dir_.filePath("-Report & <1>.html")));

    ASSERT_TRUE(AppearsSoon(record));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()),
              "file://" + QString(QUrl::toPercentEncoding(dir_.path(), "/")) + "/-Report%20&%20%3C1%3E.html\n");
}

TEST_F(LinuxShellTest, ProgramArgumentsArriveAsTheyAre) {
    // The name holds a semicolon and $(id). If the argument went through a shell, a file named
    // injected would appear in the working directory.
    const QString name = dir_.filePath("a b; touch injected $(id)");
    ASSERT_TRUE(shell_.StartProgram("touch", {name}));
    EXPECT_TRUE(AppearsSoon(name));
    EXPECT_FALSE(QFile::exists("injected"));
}

TEST_F(LinuxShellTest, PlaySoundHandsTheFirstPlayerFoundTheAbsolutePath) {
    // Stand-in players write down what they were given; the PATH holds nothing else.
    QDir(dir_.path()).mkdir("bin");
    const QString record = dir_.filePath("played.txt");
    auto player = [&](const char* name) {
        QFile script(dir_.filePath(QString("bin/") + name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // $0 records which player ran, under its full path. mv is called as /bin/mv because the
        // PATH holds only the bin folder.
        script.write(QString("#!/bin/sh\nprintf '%s %s\\n' \"$0\" \"$@\" > '%1.part' && /bin/mv '%1.part' '%1'\n")
                         .arg(record)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    player("paplay");
    player("aplay");
    qputenv("PATH", dir_.filePath("bin").toUtf8());
    QFile sound(dir_.filePath("-bell.wav"));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.close();

    // The sound is named relative to the working directory, so the absolute path in the record
    // shows that PlaySound resolved it.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    ASSERT_TRUE(shell_.PlaySound("-bell.wav"));
    ASSERT_TRUE(AppearsSoon(record));
    QFile played(record);
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    // Both players exist but only paplay is recorded, so paplay is tried before aplay.
    EXPECT_EQ(QString::fromUtf8(played.readAll()),
              dir_.filePath("bin/paplay") + " " + dir_.filePath("-bell.wav") + "\n");
}

TEST_F(LinuxShellTest, PlaySoundWithoutFileOrPlayerPlaysNothing) {
    QDir(dir_.path()).mkdir("bin");
    qputenv("PATH", dir_.filePath("bin").toUtf8());
    QFile sound(dir_.filePath("bell.wav"));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.close();
    EXPECT_FALSE(shell_.PlaySound(dir_.filePath("bell.wav")));  // no player on the PATH
    EXPECT_FALSE(shell_.PlaySound(dir_.filePath("missing.wav")));
    // An empty path counts as no file.
    EXPECT_FALSE(shell_.PlaySound(""));
}

TEST_F(LinuxShellTest, MissingProgramIsRefused) {
    EXPECT_FALSE(shell_.StartProgram(dir_.filePath("no-such-program"), {}));
}

}  // namespace
