/*
 * Runs the settings command-line entry point, RunSettingsCommand, through its dump and set
 * subcommands and its usage errors, and checks the exit code and the text each stream received.
 * Each test gets a fresh temporary directory, and a ScopedPlatform lives as long as the fixture.
 * MakeFile writes a sample file through a SettingsStore, Run invokes the command, and Bytes or
 * Record inspect what was written or printed. Record treats dump output as JSON: a top-level
 * "sections" array whose entries have a "name" and a "records" array, with each record found by
 * its "key".
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "ExitCode.h"
#include "IntSetting.h"
#include "ScopedPlatform.h"
#include "SecureFile.h"
#include "SettingsCommand.h"
#include "SettingsStore.h"
#include "StringSetting.h"

namespace {

class SettingsCommandTest : public ::testing::Test {
  protected:
    // The exit code and everything written to standard output and standard error by one command
    // run.
    struct Result {
        int code;
        QString out;
        QString err;
    };

    // The streams write into the Result's strings. They are flushed before returning because
    // QTextStream buffers, so without the flush out and err could still be empty or partial when
    // the test compares them.
    Result Run(const QStringList& args) {
        Result r;
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        r.code = RunSettingsCommand(args, out, err);
        out.flush();
        err.flush();
        return r;
    }

    // Returns an empty array when the file cannot be opened, so a missing file compares equal to
    // an empty one.
    QByteArray Bytes() const {
        QFile f(ini_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A file with Options (integers), a list section and one record of another type.
    void MakeFile() {
        // Saved with kProgramSaveFlags, which dump reports as encrypted with flags 20. Raw/blob is
        // set directly with type 9 and the two bytes 01 ff rather than through a typed setting. An
        // ASSERT failure here only returns from this helper, and the calling test goes on.
        SettingsStore store;
        IntSetting("Options", "PingCount", 0, &store).Set(4);
        IntSetting("Options", "VisibleDialgCmdID", 0, &store).Set(40012);
        StringSetting("HostNameIPList", "0", "", &store).Set("198.51.100.1");
        StringSetting("HostNameIPList", "PingSel", "", &store).Set("198.51.100.1");
        store.Section("Raw").SetValue("blob", "\x01\xff", 2, 9);
        ASSERT_TRUE(store.Save(ini_, SettingsStore::kProgramSaveFlags));
    }

    // This is a linear match on a string field. When nothing matches it returns an empty object,
    // so a lookup chained through a missing section yields undefined values that read as 0 or
    // false instead of crashing.
    static QJsonObject Find(const QJsonArray& array, const char* field, const QString& name) {
        for (const QJsonValue& v : array) {
            if (v.toObject().value(field).toString() == name) {
                return v.toObject();
            }
        }
        return {};
    }

    // Parses the whole dump text on every call and follows sections[name == section].records[key
    // == key].
    static QJsonObject Record(const QString& json, const QString& section, const QString& key) {
        const QJsonArray sections = QJsonDocument::fromJson(json.toUtf8()).object().value("sections").toArray();
        return Find(Find(sections, "name", section).value("records").toArray(), "key", key);
    }

    ScopedPlatform platform_;  // the settings keys come from its registry
    QTemporaryDir dir_;
    // This depends on dir_ being declared above ini_, because members are initialised in
    // declaration order.
    QString ini_ = dir_.filePath("Corvinet.ini");
};

// Three sections are expected: Options, HostNameIPList and Raw. A record of a type dump does not
// decode as int or string shows its bytes as lowercase hex, so 01 ff prints as "01ff".
TEST_F(SettingsCommandTest, DumpShowsEveryRecordByType) {
    MakeFile();
    const Result r = Run({"dump", ini_});
    EXPECT_EQ(r.code, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(doc.value("encrypted").toBool());
    EXPECT_EQ(doc.value("flags").toInt(), 20);
    EXPECT_EQ(doc.value("sections").toArray().size(), 3);

    EXPECT_EQ(Record(r.out, "Options", "PingCount").value("value").toInt(), 4);
    EXPECT_EQ(Record(r.out, "Options", "PingCount").value("type").toInt(), 4);
    EXPECT_EQ(Record(r.out, "Options", "VisibleDialgCmdID").value("value").toInt(), 40012);
    EXPECT_EQ(Record(r.out, "HostNameIPList", "PingSel").value("value").toString(), "198.51.100.1");
    const QJsonObject blob = Record(r.out, "Raw", "blob");
    EXPECT_EQ(blob.value("type").toInt(), 9);
    EXPECT_EQ(blob.value("hex").toString(), "01ff");
}

// The file is saved plain so a record's value can be edited in place without decrypting. Clear
// drops this store's hold on the file before the command runs.
TEST_F(SettingsCommandTest, DumpReportsTheFirstRecordWhoseChecksumFails) {
    SettingsStore store;
    IntSetting("Options", "Alpha", 0, &store).Set(1);
    IntSetting("Options", "Beta", 0, &store).Set(2);
    IntSetting("Zeta", "Gamma", 0, &store).Set(3);
    ASSERT_TRUE(store.Save(ini_, SettingsStore::kPlain));
    store.Clear();
    QByteArray bytes = Bytes();
    // Names are stored as UTF-16LE, so "Beta" is searched as 8 bytes. The byte right after it, the
    // first byte of the stored 2, becomes 7. The lengths still parse, and only the checksum
    // disagrees.
    const qsizetype beta = bytes.indexOf(QByteArray("B\0e\0t\0a\0", 8));
    ASSERT_GT(beta, 0);
    bytes[beta + 8] = '\x07';  // Beta's value
    QFile f(ini_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();

    const Result r = Run({"dump", ini_});
    // The command fails even though it still prints a dump.
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_TRUE(r.err.contains("checksum fails")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("key \"Beta\"")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("section \"Options\"")) << r.err.toStdString();
    // Still shows all it can read, the damaged record marked.
    EXPECT_EQ(Record(r.out, "Zeta", "Gamma").value("value").toInt(), 3);
    EXPECT_TRUE(Record(r.out, "Options", "Beta").value("checksumFails").toBool());
    // Intact records carry no checksumFails field at all, rather than a false one.
    EXPECT_FALSE(Record(r.out, "Options", "Alpha").contains("checksumFails"));
}

// A missing file and a file with no valid header both fail. Only the second case checks the
// message.
TEST_F(SettingsCommandTest, DumpOfUnreadableFilesFails) {
    EXPECT_EQ(Run({"dump", dir_.filePath("missing.ini")}).code, kExitFailed);
    QFile f(ini_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("garbage") == 7);
    f.close();
    const Result r = Run({"dump", ini_});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_TRUE(r.err.contains("bad header")) << r.err.toStdString();
}

// "010" is read as decimal 10 and "0x10" as hex 16, which is the value loaded at the end. The
// first save leaves the previous bytes, unchanged, as ".bak", and the new file is still encrypted.
TEST_F(SettingsCommandTest, SetChangesOneValueAndSavesWithABackup) {
    MakeFile();
    const QByteArray before = Bytes();
    Result r = Run({"set", ini_, "Options", "PingCount", "int", "010"});  // decimal, not octal
    EXPECT_EQ(r.code, kExitOk) << r.err.toStdString();
    EXPECT_EQ(r.out, "saved\n");
    EXPECT_TRUE(SecureFile::IsEncrypted(Bytes()));
    QFile backup(ini_ + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), before);
    backup.close();
    // This matches the dump's indented JSON text, where a value line ends in a newline, instead of
    // parsing it.
    EXPECT_TRUE(Run({"dump", ini_}).out.contains("\"value\": 10\n"));

    r = Run({"set", ini_, "Options", "PingCount", "int", "0x10"});
    EXPECT_EQ(r.code, kExitOk) << r.err.toStdString();

    r = Run({"set", ini_, "HostNameIPList", "PingSel", "string", "203.0.113.9"});
    EXPECT_EQ(r.code, kExitOk) << r.err.toStdString();
    // Setting the value it already holds prints "unchanged" and still exits ok.
    r = Run({"set", ini_, "HostNameIPList", "PingSel", "string", "203.0.113.9"});
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.out, "unchanged\n");
    // A value that looks like an option goes after "--".
    r = Run({"set", "--", ini_, "Options", "Note", "string", "-x"});
    EXPECT_EQ(r.code, kExitOk) << r.err.toStdString();
    EXPECT_TRUE(Run({"dump", ini_}).out.contains("\"value\": \"-x\""));

    // A separate store loads the file to confirm that every edit persisted and that
    // VisibleDialgCmdID was left alone.
    SettingsStore store;
    ASSERT_TRUE(store.Load(ini_));
    EXPECT_EQ(IntSetting("Options", "PingCount", 0, &store).Get(), 16u);
    EXPECT_EQ(IntSetting("Options", "VisibleDialgCmdID", 0, &store).Get(), 40012u);
    EXPECT_EQ(StringSetting("HostNameIPList", "PingSel", "", &store).Get(), "203.0.113.9");
}

// Set creates a file that does not exist yet. A file that exists but cannot be read is refused and
// keeps its exact bytes, instead of being replaced by a new file.
TEST_F(SettingsCommandTest, SetCreatesAMissingFileButLeavesAnUnreadableOne) {
    EXPECT_EQ(Run({"set", ini_, "Options", "ScanTimeout", "int", "30"}).code, kExitOk);
    SettingsStore store;
    ASSERT_TRUE(store.Load(ini_));
    EXPECT_EQ(IntSetting("Options", "ScanTimeout", 0, &store).Get(), 30u);
    store.Clear();

    QFile::remove(ini_);
    QFile f(ini_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("not settings") == 12);
    f.close();
    const Result r = Run({"set", ini_, "Options", "ScanTimeout", "int", "30"});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_EQ(Bytes(), "not settings");
}

// The store loaded here holds the file lock, so the command's own store cannot take it. Set
// reports "in use" and the file is unchanged.
TEST_F(SettingsCommandTest, SetRefusesAFileAnotherStoreHolds) {
    MakeFile();
    SettingsStore program;
    ASSERT_TRUE(program.Load(ini_));
    ASSERT_TRUE(program.HoldsFileLock());
    const QByteArray before = Bytes();
    const Result r = Run({"set", ini_, "Options", "PingCount", "int", "9"});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_TRUE(r.err.contains("in use")) << r.err.toStdString();
    EXPECT_EQ(Bytes(), before);
}

// Rejected forms include a missing value, an unknown type, a negative number, 4294967296 (one
// above the largest 32-bit unsigned value), trailing junk, a bare "0x", a leading plus, an empty
// section and a 128-character key. "--help" exits ok, alone or after a subcommand.
TEST_F(SettingsCommandTest, UsageErrors) {
    const struct {
        QStringList args;
        int code;
    } cases[] = {
        {{}, kExitUsage},
        {{"dump"}, kExitUsage},
        {{"dump", "a", "b"}, kExitUsage},
        {{"frobnicate", "x"}, kExitUsage},
        {{"set", "f", "S", "K", "int"}, kExitUsage},
        {{"set", "f", "S", "K", "float", "1.5"}, kExitUsage},
        {{"set", "f", "S", "K", "int", "-1"}, kExitUsage},
        {{"set", "f", "S", "K", "int", "4294967296"}, kExitUsage},
        {{"set", "f", "S", "K", "int", "12abc"}, kExitUsage},
        {{"set", "f", "S", "K", "int", "0x"}, kExitUsage},
        {{"set", "f", "S", "K", "int", "+5"}, kExitUsage},
        {{"set", "f", "", "K", "int", "1"}, kExitUsage},
        {{"set", "f", "S", QString(128, 'k'), "int", "1"}, kExitUsage},
        {{"--help"}, kExitOk},
        {{"dump", "--help"}, kExitOk},
    };
    for (const auto& c : cases) {
        // The trace is cut to 40 characters so the 128-character key case stays readable.
        SCOPED_TRACE(c.args.join(' ').left(40).toStdString());
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        // Help goes to standard output. An error either prints the usage text on standard error or
        // a message prefixed with the command name.
        EXPECT_TRUE((c.code == kExitOk ? r.out : r.err).contains("usage: corvinet settings") ||
                    r.err.contains("corvinet settings:"));
    }
    // "f" is relative to the working directory, so this checks that no rejected set created a
    // file.
    EXPECT_FALSE(QFile::exists("f"));
}

}  // namespace
