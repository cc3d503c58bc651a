/*
 * Tests for the typed settings layer. IntSetting and StringSetting read and write records in a
 * SettingsStore and fall back to their defaults when a record does not fit their rules.
 * SettingsSection checks what it will store and copies values out into caller buffers.
 * AppendUnique fills numbered keys in a list section. The shared options live in the global store
 * instance, and the history-changed hook delivers notices. Most tests build a store of their own;
 * the SharedOptions test clears the global instance before and after it runs, so values it stores
 * do not reach later tests.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "AppendUnique.h"
#include "HistoryChanged.h"
#include "IntSetting.h"
#include "SecureFile.h"
#include "SettingsStore.h"
#include "SettingsTestFiles.h"
#include "SharedOptions.h"
#include "StringSetting.h"

namespace {

TEST(IntSetting, UsesRecordsOfAtMostFourBytes) {
    // Data is stored little-endian, so "78563412" reads as 0x12345678 and "3412" as 0x1234. The
    // last two rows are longer than four bytes, so they read as the fallback 77.
    const struct {
        const char* what;
        QByteArray data;
        uint8_t type;
        uint32_t expected;
    } cases[] = {
        {"four bytes", QByteArray::fromHex("78563412"), SettingsRecord::kInteger, 0x12345678},
        {"two bytes", QByteArray::fromHex("3412"), SettingsRecord::kInteger, 0x1234},
        {"empty", {}, SettingsRecord::kInteger, 0},
        {"any type", QByteArray::fromHex("0700"), SettingsRecord::kString, 7},
        {"five bytes", QByteArray::fromHex("0102030405"), SettingsRecord::kInteger, 77},
        {"long string", SettingsRecord::Utf16Le("12345"), SettingsRecord::kString, 77},
    };
    // Each case gets a fresh store holding one record "K" of the case's type, so no case sees
    // another's record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsStore store;
        store.Section("Options").SetValue("K", c.data.constData(), size_t(c.data.size()), c.type);
        // The "any type" row shows that the record's type is not checked, only its length.
        EXPECT_EQ(IntSetting("Options", "K", 77, &store).Get(), c.expected);
    }
    // A store with no record at all also yields the fallback.
    SettingsStore empty;
    EXPECT_EQ(IntSetting("Options", "K", 77, &empty).Get(), 77u);
}

TEST(StringSetting, NeedsAStringRecord) {
    SettingsStore store;
    const StringSetting setting("Options", "Name", "fallback", &store);
    EXPECT_EQ(setting.Get(), "fallback");
    // Set returns true only when the stored record actually changes, as the repeated "text" shows.
    EXPECT_TRUE(setting.Set(""));
    EXPECT_EQ(setting.Get(), "");  // an empty stored string is still a value
    EXPECT_TRUE(setting.Set("text"));
    EXPECT_FALSE(setting.Set("text"));
    EXPECT_EQ(setting.Get(), "text");
    // An integer record written under the same key replaces the string, and Get then falls back
    // because the record is no longer of string type.
    IntSetting("Options", "Name", 0, &store).Set(3);
    EXPECT_EQ(setting.Get(), "fallback");
    // Too long for the 16-bit length field: not stored.
    EXPECT_FALSE(setting.Set(QString(40000, 'x')));
    // The refused Set leaves the integer record in place, so the fallback still shows.
    EXPECT_EQ(setting.Get(), "fallback");
}

TEST(TypedSettings, SaveNowWritesTheStoreEncryptedWithABackup) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Corvinet.ini");
    SettingsStore store;
    // Load fails quietly on a missing file but keeps the path, which the immediate saves below
    // then write to.
    store.Load(ini);  // missing: remembers the path
    // The second argument saves at once, which is why the store is clean straight afterwards.
    IntSetting("Options", "A", 0, &store).Set(1, true);
    EXPECT_FALSE(store.IsDirty());
    EXPECT_TRUE(SecureFile::IsEncrypted(ReadBytes(ini)));
    StringSetting("Options", "B", "", &store).Set("b", true);
    // The second immediate save finds a file already on disk and keeps a ".bak" copy of it.
    EXPECT_TRUE(QFile::exists(ini + ".bak"));
    EXPECT_EQ(store.Flags(), SettingsStore::kProgramSaveFlags);

    // A second store loading the same file proves the values survive the encrypted round trip.
    SettingsStore loaded;
    ASSERT_TRUE(loaded.Load(ini));
    EXPECT_EQ(IntSetting("Options", "A", 0, &loaded).Get(), 1u);
    EXPECT_EQ(StringSetting("Options", "B", "", &loaded).Get(), "b");
}

TEST(SettingsSection, SetValueReportsChangesAndRefusesWhatCannotBeStored) {
    SettingsStore store;
    SettingsSection& s = store.Section("S");
    const char data[] = "abcd";
    // SetValue reports a change whenever the type, the length or the bytes differ from the stored
    // record.
    EXPECT_TRUE(s.SetValue("k", data, 4, 4));
    EXPECT_FALSE(s.SetValue("k", data, 4, 4));
    EXPECT_TRUE(s.SetValue("k", data, 4, 9));     // other type
    EXPECT_TRUE(s.SetValue("k", data, 3, 9));     // other length
    EXPECT_FALSE(s.SetValue("k", "abce", 3, 9));  // the same three bytes
    EXPECT_TRUE(s.SetValue("k", "abx", 3, 9));
    // Names count as two bytes per character: 128 characters need 256 bytes, one more than the
    // name length byte can hold, while 127 need 254.
    EXPECT_FALSE(s.SetValue(QString(128, 'n'), data, 4, 4));  // name over 255 bytes
    EXPECT_TRUE(s.SetValue(QString(127, 'n'), data, 4, 4));
    EXPECT_FALSE(s.SetValue("end", data, 4, SettingsRecord::kSectionEnd));
    // Only "k" and the 127-character name remain, because the oversized name and the section-end
    // type were both refused.
    EXPECT_EQ(s.Count(), 2);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
}

TEST(SettingsSection, GetValueChecksCapacityAndTerminatesStrings) {
    SettingsStore store;
    SettingsSection& s = store.Section("S");
    const QByteArray text = SettingsRecord::Utf16Le("abc");
    s.SetValue("t", text.constData(), 6, SettingsRecord::kString);
    // The buffer is filled with 'x' so the test can tell which bytes GetValue wrote.
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    size_t length = 0;
    uint8_t type = 0;
    // A capacity of 5 is one byte short of the 6 stored bytes, so nothing is copied, but the
    // needed length is still reported.
    EXPECT_FALSE(s.GetValue("t", buffer, 5, &length, &type));
    EXPECT_EQ(length, 6u);  // reported even when it does not fit
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_TRUE(s.GetValue("t", buffer, 6, &length, &type));
    EXPECT_EQ(type, SettingsRecord::kString);
    // After the six bytes of "abc" two zero bytes follow, at buffer[6] and buffer[7], just past
    // the capacity given; the 8-byte buffer leaves room for them.
    EXPECT_EQ(QByteArray(buffer, 8), text + QByteArray(2, '\0'));
    EXPECT_FALSE(s.GetValue("absent", buffer, 6, &length, &type));
}

TEST(AppendUnique, AddsAtTheFirstFreeKeyOnlyWhenNew) {
    SettingsStore store;
    SettingsSection& list = store.Section("HostNameIPList");
    // Keys are chosen as "0", "1", "2" and so on. Equal values are refused, but a value that
    // differs only in case is new.
    EXPECT_TRUE(AppendUnique(list, "alpha"));
    EXPECT_TRUE(AppendUnique(list, "beta"));
    EXPECT_FALSE(AppendUnique(list, "alpha"));
    EXPECT_TRUE(AppendUnique(list, "Alpha"));  // case-sensitive
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Keys(), QStringList({"0", "1", "2"}));

    // A gap is filled first; a duplicate after the gap is not seen.
    SettingsSection& gap = store.Section("Gap");
    // With "a" under "0" and "c" under "2", the scan checks key 0, finds key 1 free and stores
    // there, so it never reaches key 2.
    StringSetting("Gap", "0", "", &store).Set("a");
    StringSetting("Gap", "2", "", &store).Set("c");
    EXPECT_TRUE(AppendUnique(gap, "c"));
    EXPECT_EQ(StringSetting("Gap", "1", "", &store).Get(), "c");
}

TEST(AppendUnique, StoresNothingInAFullList) {
    SettingsStore store;
    SettingsSection& list = store.Section("L");
    for (int i = 0; i < 100; ++i) {
        // A list holds at most 100 entries, under keys "0" to "99".
        ASSERT_TRUE(AppendUnique(list, QString("host%1").arg(i)));
    }
    // The dirty flag is cleared so the test can show that the refused append marks nothing.
    list.SetDirty(false);
    EXPECT_FALSE(AppendUnique(list, "one more"));
    EXPECT_EQ(list.Count(), 100);
    EXPECT_FALSE(list.IsDirty());
    EXPECT_FALSE(list.Record("100"));
}

TEST(SharedOptions, ReadTheirDefaultsAndStoredValues) {
    // The shared settings use the global instance, so it is cleared first and each setting shows
    // its default.
    SettingsStore::Instance().Clear();
    const struct {
        const IntSetting& setting;
        const char* key;
        uint32_t fallback;
    } cases[] = {
        {SharedOptions::VisibleDialgCmdID, "VisibleDialgCmdID", 40005},
        {SharedOptions::PingSizeSelIndex, "PingSizeSelIndex", 0},
        {SharedOptions::ScanDNS, "ScanDNS", 1},
        {SharedOptions::ScanNetbios, "ScanNetbios", 1},
        {SharedOptions::ScanARP, "ScanARP", 1},
        {SharedOptions::ScanPort, "ScanPort", 0},
        {SharedOptions::ScanTimeout, "ScanTimeout", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.setting.Section(), "Options");
        EXPECT_EQ(c.setting.Key(), c.key);
        EXPECT_EQ(c.setting.Get(), c.fallback);
        c.setting.Set(c.fallback + 3);
        // An IntSetting built without a store reads the value the shared setting wrote, so both go
        // to the global instance.
        EXPECT_EQ(IntSetting("Options", c.key, 0).Get(), c.fallback + 3);
    }
    SettingsStore::Instance().Clear();
}

TEST(HistoryChanged, GoesToTheInstalledHook) {
    HistoryChanged("nobody listens");  // no hook: nothing happens
    QStringList seen;
    SetHistoryChangedHook([&seen](const QString& section) { seen.append(section); });
    HistoryChanged("HostNameIPList");
    HistoryChanged("SubnetIPList1");
    // Passing nullptr removes the hook, so "after" is not delivered.
    SetHistoryChangedHook(nullptr);
    HistoryChanged("after");
    EXPECT_EQ(seen, QStringList({"HostNameIPList", "SubnetIPList1"}));
}

}  // namespace
