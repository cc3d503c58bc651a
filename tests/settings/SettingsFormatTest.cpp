/*
 * Pins down the on-disk settings format. It covers the checksum variant, the order of keys, the
 * exact bytes of a plain save, the encrypted layout, marker detection, piecewise encryption, and
 * how a stream parse reports a fault. Expected bytes are built separately with the
 * SettingsTestFiles helpers (ReferenceRecord, ReferenceCrc, Le32, Utf16). Comparisons use hex text
 * so that a mismatch prints readably.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "BlowfishEcb.h"
#include "DeriveKey.h"
#include "SecureFile.h"
#include "SettingsRecord.h"
#include "SettingsStore.h"
#include "SettingsStream.h"
#include "SettingsTestFiles.h"

namespace {

TEST(SettingsCrc, IsMsbFirstWithZeroStartAndNoInversion) {
    // CRC-32/POSIX ("cksum" without the length) has the same polynomial, start and
    // direction, but inverts at the end: its check value is 0x765E7680.
    EXPECT_EQ(SettingsCrc(0, "123456789", 9), ~0x765E7680u);
    // With no input and no final inversion, the start value of 0 comes back unchanged.
    EXPECT_EQ(SettingsCrc(0, "", 0), 0u);
    const QByteArray some = QByteArray::fromHex("00ff10807f0102fe");
    // The sample mixes zero bytes and bytes with the high bit set, and is compared against an
    // independent reference implementation.
    EXPECT_EQ(SettingsCrc(0, some.constData(), size_t(some.size())), ReferenceCrc(some));
}

// Keys compare as UTF-16LE byte arrays: first by length, then byte by byte. So "9" (2 bytes) comes
// before "10" (4 bytes), and "Z" before "AA".
TEST(SettingsKeyLess, OrdersByByteLengthThenBytes) {
    struct Case {
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"9", "10"},                // shorter first
        {"99", "100"}, {"B", "a"},  // 'B' (0x42) before 'a' (0x61)
        {"Z", "AA"},   {"PingSel", "TRSelect"},
    };
    SettingsKeyLess less;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " < " + c.second);
        // Both sides are compared in encoded form, so every length here is twice the character
        // count.
        const QByteArray a = SettingsRecord::Utf16Le(c.first);
        const QByteArray b = SettingsRecord::Utf16Le(c.second);
        EXPECT_TRUE(less(a, b));
        EXPECT_FALSE(less(b, a));
    }
    // UTF-16LE bytes, not characters: U+0100 is 00 01, so it sorts before 'A' (41 00).
    EXPECT_TRUE(less(SettingsRecord::Utf16Le(QString(QChar(0x100))), SettingsRecord::Utf16Le("A")));
}

class SettingsFileTest : public ::testing::Test {
  protected:
    QString File(const QString& name) const { return dir_.filePath(name); }

    // One section, "Options", with key "Ab" = 5 (plain stream of 130 bytes, so an
    // encrypted file needs 6 bytes of padding).
    static void Fill(SettingsStore& store) {
        // The value 5 as four little-endian bytes, stored with the integer record type.
        const uint8_t five[4] = {5, 0, 0, 0};
        store.Section("Options").SetValue("Ab", five, 4, SettingsRecord::kInteger);
    }

    // 76 header bytes (8 fixed bytes, the 64-byte NUL-padded name and 4 flag bytes), then a type-1
    // record naming the section, the type-4 integer record, and two empty records of types 2 and
    // 6.
    static QByteArray ExpectedPlain(uint32_t flags) {
        QByteArray expected = QByteArray::fromHex("480001000c000000");
        QByteArray name("Tarn Corvinet WINCE");
        name.append(64 - name.size(), '\0');
        expected += name + Le32(flags);
        expected += ReferenceRecord(1, Utf16("Options"), {});
        expected += ReferenceRecord(4, Utf16("Ab"), QByteArray::fromHex("05000000"));
        expected += ReferenceRecord(2, {}, {});
        expected += ReferenceRecord(6, {}, {});
        return expected;
    }

    QTemporaryDir dir_;
};

// A plain save with kPlain stores flags 8. Comparing the first 76 bytes on their own first gives a
// short failure when only the header differs.
TEST_F(SettingsFileTest, PlainSaveIsTheDocumentedByteLayout) {
    SettingsStore store;
    Fill(store);
    ASSERT_TRUE(store.Save(File("plain.ini"), SettingsStore::kPlain));
    const QByteArray bytes = ReadBytes(File("plain.ini"));
    ASSERT_EQ(bytes.size(), 130);
    EXPECT_EQ(bytes.left(76).toHex(), ExpectedPlain(8).left(76).toHex());
    EXPECT_EQ(bytes.toHex(), ExpectedPlain(8).toHex());
}

// 136 is the 130-byte stream rounded up to a multiple of 8. It is followed by the 56-byte
// encrypted file key and the 16-byte marker. The stream inside carries flags 4, where a plain save
// has 8.
TEST_F(SettingsFileTest, EncryptedSaveIsPaddedStreamThenKeyTrailerThenMarker) {
    SettingsStore store;
    Fill(store);
    ASSERT_TRUE(store.Save(File("enc.ini"), SettingsStore::kEncrypted));
    const QByteArray bytes = ReadBytes(File("enc.ini"));
    ASSERT_EQ(bytes.size(), 136 + 56 + 16);

    EXPECT_EQ(bytes.right(16), QByteArray("TarnSoftFile1\0\0\0", 16));
    // Both keys are 56 bytes from DeriveKey with fixed inputs. The trailer, decrypted under the
    // key-encryption key, must give back the file key.
    const QByteArray kek = DeriveKey("Vq Basalt in Um", "q7304", 56);
    const QByteArray fileKey = DeriveKey("Pelka", "Pelka", 56);
    EXPECT_EQ(BlowfishEcb(kek).Decrypted(bytes.mid(136, 56)).toHex(), fileKey.toHex());

    const QByteArray plain = BlowfishEcb(fileKey).Decrypted(bytes.left(136));
    EXPECT_EQ(plain.left(130).toHex(), ExpectedPlain(4).toHex());
    // The padding is zero bytes.
    EXPECT_EQ(plain.mid(130), QByteArray(6, '\0'));
}

// Only the last 16 bytes are examined, and they are read up to the first NUL.
TEST_F(SettingsFileTest, MarkerIsComparedAsNulTerminatedString) {
    struct Case {
        QByteArray tail;
        bool encrypted;
    };
    const Case cases[] = {
        {QByteArray("TarnSoftFile1\0\0\0", 16), true},
        {QByteArray("TarnSoftFile1\0xy", 16), true},  // bytes after the terminator do not count
        {QByteArray("TarnSoftFile12\0\0", 16), false},
        {QByteArray("TarnSoftFile2\0\0\0", 16), false},
        {QByteArray("TarnSoftFile1", 13), false},  // too short to hold a marker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.toHex().toStdString());
        EXPECT_EQ(SecureFile::IsEncrypted(c.tail), c.encrypted);
        // 100 leading bytes must not change the result, so only the tail decides.
        EXPECT_EQ(SecureFile::IsEncrypted(QByteArray(100, 'x') + c.tail), c.encrypted);
    }
}

TEST_F(SettingsFileTest, WriterEncryptsInPiecesLikeOneWholeStream) {
    // Three full pieces plus 13 bytes, so the last piece is partial.
    QByteArray stream(3 * SecureFile::kPieceSize + 13, '\0');
    for (qsizetype i = 0; i < stream.size(); ++i) {
        // This formula gives bytes that do not repeat with a short period, so a piece written at
        // the wrong offset would show up.
        stream[i] = char(i * 7 + i / 251);
    }
    const QByteArray fileKey(56, '\x21');
    const QByteArray kek(56, '\x42');
    QFile out(File("pieces"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    SecureFile writer(out, fileKey, kek);
    // Odd-sized writes that straddle the piece boundaries.
    for (qsizetype at = 0; at < stream.size(); at += 999) {
        ASSERT_TRUE(writer.Write(stream.mid(at, 999)));
    }
    ASSERT_TRUE(writer.Close());
    out.close();

    const QByteArray bytes = ReadBytes(File("pieces"));
    // Rounds up to whole 8-byte blocks. For example, a 13-byte remainder pads to 16.
    const qsizetype padded = (stream.size() + 7) / 8 * 8;
    ASSERT_EQ(bytes.size(), padded + 56 + 16);
    // Piecewise output must equal ECB over the whole zero-padded stream in one go.
    EXPECT_EQ(bytes.left(padded), BlowfishEcb(fileKey).Encrypted(stream + QByteArray(padded - stream.size(), '\0')));
    // Decode recovers the file key from the trailer with the key-encryption key. left() drops the
    // padding.
    EXPECT_EQ(SecureFile::Decode(bytes, kek)->left(stream.size()), stream);
}

TEST(SettingsStream, ParseStopsAtTheFirstFault) {
    // Header yields the same 76-byte header as a saved file.
    QByteArray good = SettingsStream::Header("app", 20);
    SettingsRecordMap records;
    SettingsRecord r;
    r.type = SettingsRecord::kString;
    r.name = SettingsRecord::Utf16Le("k");
    r.data = SettingsRecord::Utf16Le("value");
    records[r.name] = r;
    SettingsStream::AppendSection(good, SettingsRecord::Utf16Le("S"), records);
    SettingsStream::AppendEnd(good);

    SettingsStream::Content content;
    ASSERT_TRUE(SettingsStream::Parse(good, content));
    EXPECT_EQ(content.flags, 20u);
    ASSERT_EQ(content.sections.size(), 1u);

    // Damage the record's data: the checksum fails at record 1 (after the section begin).
    QByteArray bad = good;
    // This byte lies in the data of record 1, the string record, so its lengths still parse and
    // only its checksum fails.
    bad[76 + 10 + 8 + 2 + 1] = 'X';
    SettingsStream::Failure failure;
    EXPECT_FALSE(SettingsStream::Parse(bad, content, &failure));
    EXPECT_EQ(failure.reason, "checksum fails");
    EXPECT_EQ(failure.recordIndex, 1);
    // The offset is where record 1 begins: the 76 header bytes plus the 10 bytes of the
    // section-begin record for "S".
    EXPECT_EQ(failure.offset, 76 + 10);
    EXPECT_EQ(failure.sectionName, SettingsRecord::Utf16Le("S"));
    EXPECT_EQ(failure.recordName, SettingsRecord::Utf16Le("k"));

    // Going on past the checksum shows the record but still reports the fault.
    EXPECT_FALSE(SettingsStream::Parse(bad, content, &failure, true));
    ASSERT_EQ(content.sections.size(), 1u);
    EXPECT_EQ(content.sections[0].records.size(), 1u);
    EXPECT_EQ(failure.recordIndex, 1);
}

}  // namespace
