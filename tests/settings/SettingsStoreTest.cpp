/*
 * Exercises SettingsStore loading and saving real files in a temporary directory. The scenarios
 * are encrypted round trips, key order, dirty tracking, keeping an existing file key, falling back
 * to ".bak" when the main file is damaged or cut short, when a save moves the old file into
 * ".bak", failed writes, and the lock kept in a ".lock" file. Most scenarios write Options/Version
 * through the helpers, then use a fresh store to see which file was loaded.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "BlowfishEcb.h"
#include "DeriveKey.h"
#include "FullDisk.h"
#include "IntSetting.h"
#include "SecureFile.h"
#include "SettingsStore.h"
#include "SettingsTestFiles.h"
#include "StringSetting.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
  protected:
    QString Ini() const { return dir_.filePath("Corvinet.ini"); }
    QString Bak() const { return Ini() + ".bak"; }

    static void SetInt(SettingsStore& store, const QString& key, uint32_t value) {
        IntSetting("Options", key, 0, &store).Set(value);
    }
    // The 0xDEAD default tells a missing key apart from any value these tests store.
    static uint32_t GetInt(SettingsStore& store, const QString& key, uint32_t fallback = 0xDEAD) {
        return IntSetting("Options", key, fallback, &store).Get();
    }

    // Writes a file holding Options/Version = `version` (saved with the program's flags).
    void SaveVersion(uint32_t version) {
        SettingsStore store;
        store.Load(Ini());
        SetInt(store, "Version", version);
        ASSERT_TRUE(store.Save(Ini(), SettingsStore::kProgramSaveFlags));
    }

    // A fresh store each time, so nothing carries over. It returns 0 when neither the file nor its
    // backup can be read, and 0xDEAD when one loads but has no Version.
    uint32_t LoadedVersion() {
        SettingsStore store;
        return store.Load(Ini()) ? GetInt(store, "Version") : 0;
    }

    QTemporaryDir dir_;
};

TEST_F(SettingsStoreTest, EncryptedRoundTripKeepsEveryTypeAndName) {
    SettingsStore store;
    SetInt(store, "PingCount", 4);
    SetInt(store, "Max", 0xFFFFFFFF);
    StringSetting("HostNameIPList", "PingSel", "", &store).Set(QString::fromUtf8("host.example ü €"));
    const char odd[3] = {1, 2, 3};
    store.Section("Raw").SetValue("blob", odd, 3, 7);
    // Enough data for several 20480-byte pieces.
    for (int i = 0; i < 300; ++i) {
        StringSetting("Big", QString::number(i), "", &store).Set(QString(100, QChar('a' + i % 26)));
    }
    ASSERT_TRUE(store.Save(Ini(), SettingsStore::kProgramSaveFlags));
    EXPECT_FALSE(store.IsDirty());
    EXPECT_TRUE(SecureFile::IsEncrypted(ReadBytes(Ini())));

    SettingsStore loaded;
    ASSERT_TRUE(loaded.Load(Ini()));
    EXPECT_FALSE(loaded.IsDirty());
    // Flags reports what was read from the file, not a default.
    EXPECT_EQ(loaded.Flags(), SettingsStore::kProgramSaveFlags);
    EXPECT_EQ(loaded.Path(), Ini());
    EXPECT_EQ(GetInt(loaded, "PingCount"), 4u);
    EXPECT_EQ(GetInt(loaded, "Max"), 0xFFFFFFFFu);
    EXPECT_EQ(StringSetting("HostNameIPList", "PingSel", "", &loaded).Get(), QString::fromUtf8("host.example ü €"));
    std::optional<SettingsRecord> blob = loaded.Section("Raw").Record("blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->type, 7);
    EXPECT_EQ(blob->data, QByteArray(odd, 3));
    EXPECT_EQ(loaded.Section("Big").Count(), 300);
    EXPECT_EQ(StringSetting("Big", "299", "", &loaded).Get(), QString(100, QChar('a' + 299 % 26)));
    // Sections follow the key order: "Big" and "Raw" (3 characters, 'B' before 'R'), then
    // "Options" (7), then "HostNameIPList" (14).
    EXPECT_EQ(loaded.SectionNames(), QStringList({"Big", "Raw", "Options", "HostNameIPList"}));
}

TEST_F(SettingsStoreTest, KeysAreStoredShortestFirst) {
    SettingsStore store;
    StringSetting("List", "10", "", &store).Set("ten");
    StringSetting("List", "9", "", &store).Set("nine");
    ASSERT_TRUE(store.Save(Ini(), SettingsStore::kPlain));
    const QByteArray bytes = ReadBytes(Ini());
    // "9" (2 bytes encoded) is written before "10" (4 bytes).
    EXPECT_LT(bytes.indexOf(Utf16("nine")), bytes.indexOf(Utf16("ten")));
    SettingsStore loaded;
    ASSERT_TRUE(loaded.Load(Ini()));
    EXPECT_EQ(loaded.Section("List").Keys(), QStringList({"9", "10"}));
}

// Save returns false when there is nothing to write: an empty store, or one that has not changed
// since the last save. Save() with no path uses the last path.
TEST_F(SettingsStoreTest, SaveWritesOnlyWhenSomethingChanged) {
    SettingsStore store;
    EXPECT_FALSE(store.Save(Ini()));  // nothing at all
    EXPECT_FALSE(QFile::exists(Ini()));
    SetInt(store, "A", 1);
    EXPECT_TRUE(store.IsDirty());
    ASSERT_TRUE(store.Save(Ini()));
    EXPECT_FALSE(QFile::exists(Bak()));  // nothing to back up the first time
    EXPECT_FALSE(store.Save());
    SetInt(store, "A", 1);  // same value: no change
    EXPECT_FALSE(store.IsDirty());
    SetInt(store, "A", 2);
    EXPECT_TRUE(store.Save());  // the current path
}

// The file is wrapped with SecureFile under a key of its own and the standard key-encryption key.
// The store must reuse that key when it saves again rather than switching to its own default.
TEST_F(SettingsStoreTest, SecondSaveKeepsTheFileKeyAndLeavesTheOldFileAsBak) {
    // A file encrypted under a key of its own, as another installation would have made.
    const QByteArray ownKey = DeriveKey("someone", "secret", 56);
    const QByteArray kek = DeriveKey("Vq Basalt in Um", "q7304", 56);
    {
        SettingsStore plain;
        SetInt(plain, "Version", 1);
        ASSERT_TRUE(plain.Save(Ini(), SettingsStore::kPlain));
        // Clear drops the plain store's hold on the file before the file is rewritten.
        plain.Clear();
        const QByteArray stream = ReadBytes(Ini());
        QFile out(Ini());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        SecureFile writer(out, ownKey, kek);
        ASSERT_TRUE(writer.Write(stream) && writer.Close());
    }
    const QByteArray first = ReadBytes(Ini());

    SettingsStore store;
    ASSERT_TRUE(store.Load(Ini()));
    EXPECT_EQ(GetInt(store, "Version"), 1u);
    SetInt(store, "Version", 2);
    // An empty path saves to the path that was loaded.
    ASSERT_TRUE(store.Save(QString(), SettingsStore::kProgramSaveFlags));
    const QByteArray second = ReadBytes(Ini());
    EXPECT_EQ(ReadBytes(Bak()), first);
    // The last 72 bytes are the 56-byte encrypted key and the 16-byte marker.
    EXPECT_EQ(second.right(72), first.right(72));  // same encrypted key, same marker
    // Decrypting the first block under the file's own key gives the same leading bytes the
    // expected plain layout starts with.
    EXPECT_EQ(BlowfishEcb(ownKey).Decrypted(second.left(8)).left(4).toHex(), "48000100");

    SetInt(store, "Version", 3);
    ASSERT_TRUE(store.Save(QString(), SettingsStore::kProgramSaveFlags));
    EXPECT_EQ(ReadBytes(Bak()), second);
    EXPECT_EQ(ReadBytes(Ini()).right(72), first.right(72));
    EXPECT_EQ(LoadedVersion(), 3u);
}

TEST_F(SettingsStoreTest, AnyFlippedByteFallsBackToTheBackup) {
    SaveVersion(1);
    SaveVersion(2);
    ASSERT_EQ(LoadedVersion(), 2u);
    const QByteArray good = ReadBytes(Ini());
    // Every byte of the encrypted file but those no reader looks at: the blocks of the
    // application name, and the marker's bytes after its terminating NUL. A damaged
    // block breaks the header or a record's checksum, a damaged trailer the file key,
    // a damaged marker makes the file an unreadable plain one.
    for (qsizetype at = 0; at < good.size(); ++at) {
        // Bytes 8 to 71 are the 8-byte blocks holding only the 64-byte name. The last two bytes
        // follow the marker's NUL, since the 13 marker characters and the NUL take bytes 0 to 13
        // of the 16.
        if ((at >= 8 && at < 72) || at > good.size() - 3) {
            continue;
        }
        QByteArray bad = good;
        // Flipping one low bit is enough to change what a reader sees.
        bad[at] = char(bad[at] ^ 0x01);
        ASSERT_TRUE(WriteBytes(Ini(), bad));
        ASSERT_EQ(LoadedVersion(), 1u) << "flipped byte at " << at;
    }
}

TEST_F(SettingsStoreTest, FlippedByteInAPlainRecordFallsBackToTheBackup) {
    for (uint32_t v : {1u, 2u}) {
        SettingsStore store;
        store.Load(Ini());
        SetInt(store, "Version", v);
        // kBackup together with kPlain gives an unencrypted file that still rotates the backup.
        ASSERT_TRUE(store.Save(Ini(), SettingsStore::kBackup | SettingsStore::kPlain));
    }
    const QByteArray good = ReadBytes(Ini());
    // Every byte after the 76-byte header is inverted in turn.
    for (qsizetype at = 76; at < good.size(); ++at) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0xFF);
        ASSERT_TRUE(WriteBytes(Ini(), bad));
        ASSERT_EQ(LoadedVersion(), 1u) << "flipped byte at " << at;
    }
}

TEST_F(SettingsStoreTest, DamagedFilesFailCleanly) {
    SaveVersion(7);
    const QByteArray good = ReadBytes(Ini());
    QByteArray random(4096, '\0');
    QRandomGenerator rng(1234);
    for (char& c : random) {
        c = char(rng.generate());
    }
    const QByteArray marker("TarnSoftFile1\0\0\0", 16);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"short", "H\0\1\0"},
        {"header only", SettingsStream::Header("x", 8)},
        {"garbage", random},
        {"garbage with marker", random + marker},
        {"marker only", marker},
        {"ragged encrypted data", random.left(13) + QByteArray(56, 'k') + marker},
        {"record lengths past the end", SettingsStream::Header("x", 8) + QByteArray::fromHex("00000000"
                                                                                             "01ffffff")},
        {"plain view of an encrypted file", good.left(good.size() - 16)},
    };
    // Each case has no backup, so Load must fail. The values set before Load stay, and the path is
    // kept for the next save.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteBytes(Ini(), c.bytes));
        QFile::remove(Bak());
        SettingsStore store;
        SetInt(store, "Version", 99);
        EXPECT_FALSE(store.Load(Ini()));
        EXPECT_EQ(GetInt(store, "Version"), 99u);  // what was there stays
        EXPECT_EQ(store.Path(), Ini());            // so the next save goes there
    }
}

// Every prefix of the file, including the empty one, falls back to version 1. With no backup,
// every third prefix of the backup yields 0.
TEST_F(SettingsStoreTest, EveryTruncationFailsOrFallsBack) {
    SaveVersion(1);
    SaveVersion(2);
    const QByteArray good = ReadBytes(Ini());
    const QByteArray backup = ReadBytes(Bak());
    for (qsizetype size = 0; size < good.size(); ++size) {
        ASSERT_TRUE(WriteBytes(Ini(), good.left(size)));
        ASSERT_EQ(LoadedVersion(), 1u) << "cut to " << size;
    }
    QFile::remove(Bak());
    for (qsizetype size = 0; size < backup.size(); size += 3) {
        ASSERT_TRUE(WriteBytes(Ini(), backup.left(size)));
        ASSERT_EQ(LoadedVersion(), 0u) << "cut to " << size;
    }
}

// Files larger than kMaxFileSize are refused, and resize makes the file sparse. Directories and
// FIFOs are refused too, and loading a FIFO must return instead of waiting for a writer.
TEST_F(SettingsStoreTest, HugeAndSpecialFilesAreRefused) {
    QFile huge(Ini());
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(SecureFile::kMaxFileSize + 1));  // sparse: no disk used
    huge.close();
    SettingsStore store;
    EXPECT_FALSE(store.Load(Ini()));

    EXPECT_FALSE(store.Load(dir_.path()));  // a folder
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath("fifo")).constData(), 0600), 0);
    EXPECT_FALSE(store.Load(dir_.filePath("fifo")));  // must not block
}

// A valid header followed by 40 'z' bytes fails. The earlier contents, the path and the clean
// state all remain.
TEST_F(SettingsStoreTest, FailedLoadKeepsWhatAnEarlierLoadRead) {
    SaveVersion(5);
    SettingsStore store;
    ASSERT_TRUE(store.Load(Ini()));
    const QString other = dir_.filePath("other.ini");
    ASSERT_TRUE(WriteBytes(other, SettingsStream::Header("x", 8) + QByteArray(40, 'z')));
    EXPECT_FALSE(store.Load(other));
    EXPECT_EQ(GetInt(store, "Version"), 5u);
    EXPECT_FALSE(store.IsDirty());
    EXPECT_EQ(store.Path(), Ini());
}

// Each section found in the file replaces the store's section whole. Sections the file lacks are
// kept, and they keep the store dirty.
TEST_F(SettingsStoreTest, LoadReplacesOnlyTheSectionsInTheFile) {
    SaveVersion(5);
    SettingsStore store;
    SetInt(store, "Version", 1);
    SetInt(store, "Extra", 3);
    StringSetting("Mine", "k", "", &store).Set("v");
    ASSERT_TRUE(store.Load(Ini()));
    EXPECT_EQ(GetInt(store, "Version"), 5u);
    EXPECT_EQ(GetInt(store, "Extra"), 0xDEADu);  // the section was replaced whole
    EXPECT_EQ(StringSetting("Mine", "k", "", &store).Get(), "v");
    EXPECT_TRUE(store.IsDirty());  // "Mine" was never written
}

// The file is garbage and the backup is good, so Load succeeds from the backup. The next save must
// not move the garbage into ".bak".
TEST_F(SettingsStoreTest, SaveAfterFallingBackKeepsTheGoodBackup) {
    SaveVersion(1);
    SaveVersion(2);
    const QByteArray goodBackup = ReadBytes(Bak());
    ASSERT_TRUE(WriteBytes(Ini(), "garbage that is not a settings file"));

    SettingsStore store;
    ASSERT_TRUE(store.Load(Ini()));
    EXPECT_EQ(GetInt(store, "Version"), 1u);
    SetInt(store, "Version", 3);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadBytes(Bak()), goodBackup);
    EXPECT_EQ(LoadedVersion(), 3u);
}

// The rule under test: the previous file becomes the backup unless it is damaged while the backup
// is readable.
TEST_F(SettingsStoreTest, BackupIsReplacedOnlyByAReadableFileOrWhenItIsUnreadableItself) {
    const QByteArray garbage = "not a settings file";
    const struct {
        const char* what;
        bool previousGood;
        int backup;  // 0 none, 1 readable, 2 unreadable
        bool previousBecomesBackup;
    } cases[] = {
        {"good file, good backup", true, 1, true},        {"good file, no backup", true, 0, true},
        {"damaged file, good backup", false, 1, false},   {"damaged file, no backup", false, 0, true},
        {"damaged file, damaged backup", false, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed before each case, so SaveVersion(1) writes a fresh good file with
        // no backup.
        QFile::remove(Ini());
        QFile::remove(Bak());
        SaveVersion(1);
        const QByteArray good = ReadBytes(Ini());
        const QByteArray previous = c.previousGood ? good : garbage;
        const QByteArray backup = c.backup == 1 ? good : garbage;
        ASSERT_TRUE(WriteBytes(Ini(), previous));
        QFile::remove(Bak());
        if (c.backup != 0) {
            ASSERT_TRUE(WriteBytes(Bak(), backup));
        }

        SettingsStore store;
        // Load succeeds when either the file or a readable backup is there.
        EXPECT_EQ(store.Load(Ini()), c.previousGood || c.backup == 1);
        SetInt(store, "Version", 9);
        ASSERT_TRUE(store.Save(Ini(), SettingsStore::kProgramSaveFlags));
        EXPECT_EQ(ReadBytes(Bak()), c.previousBecomesBackup ? previous : backup);
        EXPECT_EQ(LoadedVersion(), 9u);
    }
}

// The missing folder makes Save fail. The changes stay dirty and the original file stays as it
// was, so a later Save to the right path still writes them.
TEST_F(SettingsStoreTest, FailedSaveLeavesTheFileAndKeepsChangesDirty) {
    SaveVersion(1);
    const QByteArray before = ReadBytes(Ini());
    SettingsStore store;
    ASSERT_TRUE(store.Load(Ini()));
    SetInt(store, "Version", 2);
    // A path in a folder that does not exist cannot be written.
    EXPECT_FALSE(store.Save(dir_.filePath("missing/Corvinet.ini")));
    EXPECT_TRUE(store.IsDirty());
    EXPECT_EQ(ReadBytes(Ini()), before);
    EXPECT_TRUE(store.Save(Ini()));
}

TEST_F(SettingsStoreTest, AWriteThatFailsLeavesTheFileAndItsBackupInPlace) {
    SaveVersion(1);
    SaveVersion(2);
    const QByteArray file = ReadBytes(Ini());
    const QByteArray backup = ReadBytes(Bak());
    SettingsStore store;
    ASSERT_TRUE(store.Load(Ini()));
    SetInt(store, "Version", 3);
    bool saved = true;
    {
        // While this guard is in scope the save fails. The file, the backup and the directory
        // listing must all be as before.
        FullDisk full;
        saved = store.Save();
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(store.IsDirty());
    EXPECT_EQ(ReadBytes(Ini()), file);
    EXPECT_EQ(ReadBytes(Bak()), backup);
    // Only the file, its backup and the lock file exist, so nothing partial is left behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Corvinet.ini", "Corvinet.ini.bak", "Corvinet.ini.lock"}));

    // Once it can be written, the file it replaces becomes the backup.
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadBytes(Bak()), file);
    store.Clear();
    EXPECT_EQ(LoadedVersion(), 3u);
}

// Load fails, yet the path is remembered. Defaults apply, and the first save creates the file with
// no backup.
TEST_F(SettingsStoreTest, MissingFileGivesDefaultsAndTheFirstSaveCreatesIt) {
    SettingsStore store;
    EXPECT_FALSE(store.Load(Ini()));
    EXPECT_EQ(GetInt(store, "Version", 42), 42u);
    EXPECT_EQ(store.Path(), Ini());
    SetInt(store, "Version", 1);
    ASSERT_TRUE(store.Save());
    EXPECT_TRUE(QFile::exists(Ini()));
    EXPECT_FALSE(QFile::exists(Bak()));
}

// A second store may read the file but does not get the lock. Its Save fails, writes nothing,
// creates no backup and keeps its changes dirty.
TEST_F(SettingsStoreTest, LockRefusesASecondWriter) {
    SaveVersion(1);
    SettingsStore first;
    ASSERT_TRUE(first.Load(Ini()));
    EXPECT_TRUE(first.HoldsFileLock());

    SettingsStore second;
    ASSERT_TRUE(second.Load(Ini()));  // reading is allowed
    EXPECT_FALSE(second.HoldsFileLock());
    EXPECT_EQ(GetInt(second, "Version"), 1u);
    SetInt(second, "Version", 2);
    const QByteArray before = ReadBytes(Ini());
    EXPECT_FALSE(second.Save());
    EXPECT_EQ(ReadBytes(Ini()), before);
    EXPECT_FALSE(QFile::exists(Bak()));
    EXPECT_TRUE(second.IsDirty());

    // Another process is refused too.
    auto anotherProcessIsRefused = [&] {
        // The child tries a non-blocking exclusive flock on the lock file and exits with 0 when it
        // is refused. _exit skips the teardown that the forked copy of this process would
        // otherwise run.
        const pid_t child = fork();
        if (child == 0) {
            const int fd = ::open(QFile::encodeName(Ini() + ".lock").constData(), O_RDONLY);
            _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
        }
        int status = -1;
        // True only when the child exited normally with status 0.
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(anotherProcessIsRefused());

    // The owner still saves, and keeps the lock: saving moved the old file to ".bak"
    // and put a new one in its place, but the lock never went with either.
    SetInt(first, "Version", 3);
    ASSERT_TRUE(first.Save());
    EXPECT_TRUE(first.HoldsFileLock());
    EXPECT_TRUE(anotherProcessIsRefused());
    EXPECT_FALSE(second.Save());

    // Clear releases the first store's lock, so the second store can save. Its version 2 replaces
    // the first store's 3.
    first.Clear();
    EXPECT_TRUE(second.Save());
    EXPECT_EQ(LoadedVersion(), 2u);
}

// An IntSetting given no store uses this process-wide Instance. Clear resets its values, dirty
// state and path. The final Clear leaves the instance empty for other tests.
TEST_F(SettingsStoreTest, ProcessStoreCanBeCleared) {
    SettingsStore& store = SettingsStore::Instance();
    store.Clear();
    IntSetting("Options", "X", 0).Set(5);
    EXPECT_EQ(IntSetting("Options", "X", 0, &store).Get(), 5u);
    store.Clear();
    EXPECT_FALSE(store.IsDirty());
    EXPECT_EQ(IntSetting("Options", "X", 1).Get(), 1u);
    EXPECT_TRUE(store.Path().isEmpty());
    store.Clear();
}

}  // namespace
