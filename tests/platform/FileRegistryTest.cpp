/*
 * Tests FileRegistry, which stores typed values by root, key and name in a JSON file and reads and
 * writes them through that file. Values must survive into a new instance with their type, and a
 * value that is missing or of the wrong type reads as absent or as the given default. A corrupt
 * file is set aside as a .bad copy before being replaced, a write fails when the folder is
 * missing, and two processes writing at once must not lose each other's changes.
 */
#include "FileRegistry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kKey = "Software\\Tarn\\Corvinet\\Setting";
constexpr auto HKLM = Registry::Root::LocalMachine;
constexpr auto HKCU = Registry::Root::CurrentUser;

class FileRegistryTest : public ::testing::Test {
  protected:
    QTemporaryDir dir_;
    // Members are built in declaration order, so dir_ exists before path_ is taken from it, and
    // path_ before registry_ uses it.
    QString path_ = dir_.filePath("Registry.json");
    FileRegistry registry_{path_};

    // Writes bytes straight into the file behind registry_, to set up content the registry would
    // not write itself.
    void WriteRaw(const QByteArray& bytes) {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(FileRegistryTest, ValuesSurviveANewInstanceAndKeepTheirType) {
    // 4294967295 is the largest 32-bit value, so this checks the upper bound through the JSON
    // round trip.
    EXPECT_TRUE(registry_.WriteDword(HKLM, kKey, "Main Window", 4294967295u));
    EXPECT_TRUE(registry_.WriteString(HKLM, kKey, "WOL Sound File", "\\Windows\\Alarm3.wav"));
    EXPECT_TRUE(registry_.WriteDword(HKCU, kKey, "Main Window", 7));

    // A second instance on the same file sees the values, so they reached the file and were not
    // only held in memory.
    FileRegistry again(path_);
    EXPECT_EQ(again.ReadDword(HKLM, kKey, "Main Window"), 4294967295u);
    EXPECT_EQ(again.ReadDword(HKCU, kKey, "Main Window"), 7u);
    EXPECT_EQ(again.ReadString(HKLM, kKey, "WOL Sound File"), QString("\\Windows\\Alarm3.wav"));
    // A string is not a DWORD and the other way round.
    EXPECT_EQ(again.ReadDword(HKLM, kKey, "WOL Sound File"), std::nullopt);
    EXPECT_EQ(again.ReadString(HKLM, kKey, "Main Window"), std::nullopt);
}

TEST_F(FileRegistryTest, MissingValuesGiveTheDefault) {
    // The last argument is the default, returned when the value is absent.
    EXPECT_EQ(registry_.ReadDword(HKLM, kKey, "Check Network Folder", 1), 1u);
    EXPECT_EQ(registry_.ReadString(HKLM, "No\\Such\\Key", "x", "fallback"), "fallback");
}

TEST_F(FileRegistryTest, DeleteRemovesOnlyThatValue) {
    registry_.WriteDword(HKLM, kKey, "a", 1);
    registry_.WriteDword(HKLM, kKey, "b", 2);
    EXPECT_TRUE(registry_.DeleteValue(HKLM, kKey, "a"));
    // A second delete finds nothing and reports false.
    EXPECT_FALSE(registry_.DeleteValue(HKLM, kKey, "a"));
    EXPECT_EQ(registry_.ReadDword(HKLM, kKey, "a"), std::nullopt);
    EXPECT_EQ(registry_.ReadDword(HKLM, kKey, "b"), 2u);
}

TEST_F(FileRegistryTest, NumbersThatAreNoDwordReadAsMissing) {
    // The file nests root name, key and value name. Negative, fractional and over-large numbers do
    // not fit a DWORD.
    WriteRaw(R"({"HKEY_LOCAL_MACHINE":{"K":{"neg":-1,"frac":1.5,"big":4294967296,"ok":42}}})");
    for (const char* name : {"neg", "frac", "big"}) {
        EXPECT_EQ(registry_.ReadDword(HKLM, "K", name), std::nullopt) << name;
    }
    EXPECT_EQ(registry_.ReadDword(HKLM, "K", "ok"), 42u);
}

TEST_F(FileRegistryTest, UnreadableFileIsSetAsideNotOverwritten) {
    // sizeof counts the terminating NUL, hence the -1. The embedded zero byte needs the
    // constructor that takes a length.
    const char raw[] = "\x00\xff not json {";
    const QByteArray garbage(raw, sizeof raw - 1);
    WriteRaw(garbage);
    EXPECT_EQ(registry_.ReadDword(HKLM, kKey, "x"), std::nullopt);
    // The write succeeds by starting a fresh file, while the unreadable content is kept byte for
    // byte at the path plus .bad.
    EXPECT_TRUE(registry_.WriteDword(HKLM, kKey, "x", 3));
    EXPECT_EQ(registry_.ReadDword(HKLM, kKey, "x"), 3u);
    QFile bad(path_ + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), garbage);
}

TEST_F(FileRegistryTest, WriteFailsWhenTheFolderIsGone) {
    // The parent folder does not exist, so the write has nowhere to create the file.
    FileRegistry lost(dir_.filePath("missing/Registry.json"));
    EXPECT_FALSE(lost.WriteDword(HKLM, kKey, "x", 1));
}

TEST_F(FileRegistryTest, TwoProcessesWritingAtOnceLoseNoChange) {
    constexpr int kValues = 60;
    // Each caller opens its own FileRegistry on the shared file and writes 60 values under its own
    // prefix.
    auto writeAll = [&](const QString& prefix) {
        FileRegistry mine(path_);
        for (int i = 0; i < kValues; ++i) {
            if (!mine.WriteDword(HKLM, kKey, prefix + QString::number(i), uint32_t(i))) {
                return false;
            }
        }
        return true;
    };
    // The window and a command: each reads the file, adds its value and writes it back.
    const pid_t child = fork();
    if (child == 0) {
        // The child writes the command values and leaves through _exit, which skips the test
        // framework's and Qt's teardown in the forked copy.
        _exit(writeAll("command") ? 0 : 1);
    }
    EXPECT_TRUE(writeAll("window"));
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have exited normally with status 0, which means all of its writes succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QStringList lost;
    // The file is read only after both writers are done, so any value that one process wrote over
    // the other shows up in lost.
    for (const QString prefix : {"command", "window"}) {
        for (int i = 0; i < kValues; ++i) {
            if (registry_.ReadDword(HKLM, kKey, prefix + QString::number(i)) != uint32_t(i)) {
                lost.append(prefix + QString::number(i));
            }
        }
    }
    EXPECT_EQ(lost, QStringList());
}

}  // namespace
