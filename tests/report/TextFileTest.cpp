/*
 * Tests the text-file helpers. TextFileBytes encodes as UTF-16LE without a byte-order mark or
 * terminator. TextFromFileBytes picks a decoding from the bytes. SaveTextFile writes through a
 * temporary file that is then renamed over the target, and LoadTextFile reads and decodes,
 * returning nullopt when it cannot read. Save and load are checked as a round trip, and failed
 * saves must leave the old file untouched.
 */
#include "TextFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FullDisk.h"

namespace {

// Text beyond Latin-1: Greek, CJK, a character outside the basic plane (a surrogate
// pair), and line breaks of both kinds.
const QString kWideText = QString::fromUtf8("Ping 198.51.100.20\r\nΓειά 你好 \xF0\x9F\x96\xA8 ok\n");

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file never
// equals an expected empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT_ inside a void helper only returns from the helper; the calling test still goes on after
// a failed write.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(TextFile, BytesAreUtf16LittleEndianWithoutMarkOrZero) {
    // Each character becomes one little-endian 16-bit unit: A→41 00, é→E9 00, €→AC 20, giving 6
    // bytes. Empty text gives no bytes at all.
    EXPECT_EQ(TextFileBytes(QString::fromUtf8("A\xC3\xA9\xE2\x82\xAC")), QByteArray("A\0\xE9\0\xAC\x20", 6));
    EXPECT_EQ(TextFileBytes(""), QByteArray());
}

// The rules, per the cases: if the first 16-bit unit is 255 or less, the bytes are read as
// UTF-16LE, dropping an odd last byte. Otherwise valid UTF-8 is used, with its mark stripped.
// Anything else is taken as Latin-1, byte by byte. For "\xE9\xE8t\xE9" the first unit is 0xE8E9,
// and the bytes are not valid UTF-8, so Latin-1 is used.
TEST(TextFile, DecodingFollowsTheFirstUnitThenUtf8ThenBytes) {
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-16LE: first unit 255 or less", QByteArray("h\0i\0\xAC\x20", 6), QString::fromUtf8("hi\xE2\x82\xAC")},
        {"UTF-16LE: the odd last byte is dropped", QByteArray("h\0i\0!", 5), "hi"},
        {"UTF-16LE: an unpaired surrogate stays", QByteArray("a\0\x00\xD8", 4), QString(QChar(0x61)) + QChar(0xD800)},
        {"UTF-16 byte-order mark: byte by byte", QByteArray("\xFF\xFEh\0", 4), QString::fromLatin1("\xFF\xFEh\0", 4)},
        {"two Latin-1 characters: byte by byte", QByteArray("\xE9\xE8t\xE9"), QString::fromLatin1("\xE9\xE8t\xE9")},
        {"UTF-8", QByteArray("caf\xC3\xA9 \xE2\x82\xAC"), QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")},
        {"UTF-8 with its byte-order mark", QByteArray("\xEF\xBB\xBFok \xC3\xA9"), QString::fromUtf8("ok \xC3\xA9")},
        {"UTF-8 cut in a sequence: byte by byte", QByteArray("ab\xC3"), QString::fromLatin1("ab\xC3")},
        {"overlong UTF-8: byte by byte", QByteArray("ab\xC0\xAF"), QString::fromLatin1("ab\xC0\xAF")},
        {"one byte", QByteArray("x"), "x"},
        {"empty", QByteArray(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFromFileBytes(c.bytes), c.text) << c.what;
    }
}

TEST(TextFile, SavedTextComesBackUnchanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    // The empty string is included; it saves as a zero-byte file and must load back as empty text.
    for (const QString& text : {kWideText, QString("x"), QString()}) {
        ASSERT_TRUE(SaveTextFile(path, text));
        EXPECT_EQ(ReadAll(path), TextFileBytes(text));
        EXPECT_EQ(LoadTextFile(path), text);
    }
    // Nothing but the file is left in the folder: the temporary one was renamed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("out.txt"));
}

TEST(TextFile, FailedSaveLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    WriteAll(path, "old contents");
    bool saved = true;
    {
        // Writes fail only while FullDisk lives; the block ends it before the checks run.
        FullDisk full;
        saved = SaveTextFile(path, kWideText);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(path), "old contents");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("keep.txt"));

    // Fails when the parent folder is missing.
    EXPECT_FALSE(SaveTextFile(dir.filePath("no-such-folder/new.txt"), kWideText));
    // Fails when the parent is a file rather than a folder; the old file must survive this attempt
    // too.
    EXPECT_FALSE(SaveTextFile(path + "/under-a-file.txt", kWideText));
    EXPECT_EQ(ReadAll(path), "old contents");
}

TEST(TextFile, LoadReadsUtf8AndFailsOnMissingFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("linux.txt");
    WriteAll(path, kWideText.toUtf8());
    EXPECT_EQ(LoadTextFile(path), kWideText);
    EXPECT_EQ(LoadTextFile(dir.filePath("missing.txt")), std::nullopt);
    // A folder path also yields nullopt rather than empty text.
    EXPECT_EQ(LoadTextFile(dir.path()), std::nullopt);  // a folder
}

}  // namespace
