/*
 * Tests for WolList, a list of entries kept in a text file with one line per entry and six fields
 * separated by "|". An entry's identity is its MAC compared without letter case plus its host
 * compared exactly. Loading stops at the first broken line and skips duplicate identities, and
 * adding an entry with a known identity updates it in place. Saves go through a temporary file so
 * a failed save leaves the old file untouched. Each test works in its own temporary folder and
 * goes through the fixture's Write, Read and Names helpers.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FullDisk.h"
#include "PrintError.h"
#include "WolList.h"

namespace {

class WolListTest : public ::testing::Test {
  protected:
    // Every file a test touches lives in this folder, which is deleted with the fixture, so no
    // test sees another's file.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString File() const { return dir_.filePath("WOL.txt"); }

    // The ASSERT here returns only from this helper, not from the calling test.
    void Write(const QByteArray& bytes) {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read() const {
        QFile f(File());
        // A missing file reads as empty, so tests that must tell the two apart use QFile::exists
        // instead.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Names(const WolList& list) const {
        QStringList names;
        for (const WolEntry& e : list.Entries()) {
            names.append(e.name);
        }
        return names;
    }

    QTemporaryDir dir_;
};

TEST_F(WolListTest, SavesOneLinePerEntryInTheDocumentedFormat) {
    WolList list(File());
    ASSERT_TRUE(list.AddOrUpdate("PC1", "00-11-22-33-44-55", "192.168.1.20", "255.255.255.0", 4, 1, false));
    // The first call passes false for its last argument and the second passes true, yet the file
    // holds both entries, because the save writes the whole list. The empty name falls back to the
    // MAC.
    ASSERT_TRUE(list.AddOrUpdate("", "AA-BB-CC-DD-EE-FF", "", "", 9, 0, true));

    EXPECT_EQ(Read(),
              "PC1|00-11-22-33-44-55|192.168.1.20|255.255.255.0|4|1|\n"
              "AA-BB-CC-DD-EE-FF|AA-BB-CC-DD-EE-FF|||9|0|\n");
    // A successful save leaves no temporary file beside the list.
    EXPECT_FALSE(QFile::exists(File() + "temp"));

    WolList again(File());
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.Entries().size(), 2u);
    const WolEntry& e = again.Entries()[0];
    EXPECT_EQ(e.name, "PC1");
    EXPECT_EQ(e.mac, "00-11-22-33-44-55");
    EXPECT_EQ(e.host, "192.168.1.20");
    EXPECT_EQ(e.mask, "255.255.255.0");
    EXPECT_EQ(e.port, 4);
    // The option value 1 written on the first line reads back as kLocalNetwork.
    EXPECT_EQ(e.option, WolEntry::kLocalNetwork);
}

TEST_F(WolListTest, LoadingRules) {
    struct Case {
        const char* what;
        QByteArray file;
        QStringList names;
    } cases[] = {
        {"a line missing a field ends the loading",
         "A|01-00-00-00-00-01|h1|m|4|0|\nB|01-00-00-00-00-02|h2|m|4|0|\nC|01-00-00-00-00-03|h3|m|4|\n"
         "D|01-00-00-00-00-04|h4|m|4|0|\n",
         {"A", "B"}},
        {"an empty line ends it too", "A|01-00-00-00-00-01|h1|m|4|0|\n\nB|01-00-00-00-00-02|h2|m|4|0|\n", {"A"}},
        {"an identity already read is skipped, whatever the MAC's case",
         "A|aa-00-00-00-00-01|h1|m|4|0|\nB|AA-00-00-00-00-01|h1|m|4|0|\nC|AA-00-00-00-00-01|h2|m|4|0|\n",
         {"A", "C"}},
        {"the host is compared exactly", "A|01-00-00-00-00-01|PC|m|4|0|\nB|01-00-00-00-00-01|pc|m|4|0|\n", {"A", "B"}},
        {"empty fields, Windows line ends, text after the sixth field and a last line without line end",
         "A||||0|0|\r\nB|01-00-00-00-00-02|h2|m|4|1|extra\nC|01-00-00-00-00-03|h3|m|4|0|",
         {"A", "B", "C"}},
        {"an empty file", "", {}},
    };
    // Each case overwrites the file and loads it into a fresh list, so the cases are independent.
    // In the duplicate case, B matches A's MAC apart from case and has the same host, so it is
    // skipped; C differs in host, so it is kept.
    for (const Case& c : cases) {
        Write(c.file);
        WolList list(File());
        EXPECT_TRUE(list.Load()) << c.what;
        EXPECT_EQ(Names(list), c.names) << c.what;
    }
}

TEST_F(WolListTest, PortAndOptionKeepTheLow16BitsOfTheirNumbers) {
    // The numbers traced: 65540 is 65536 + 4, giving 4; -1 gives 65535; 65536 gives 0. For " 7x",
    // the leading space and trailing text are ignored, giving 7; "abc" gives 0.
    Write("A|m1|h|m|65540|1|\nB|m2|h|m|-1|65536|\nC|m3|h|m| 7x|abc|\n");
    WolList list(File());
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.Entries().size(), 3u);
    EXPECT_EQ(list.Entries()[0].port, 4);
    EXPECT_EQ(list.Entries()[1].port, 65535);
    EXPECT_EQ(list.Entries()[1].option, 0);
    EXPECT_EQ(list.Entries()[2].port, 7);
    EXPECT_EQ(list.Entries()[2].option, 0);
}

TEST_F(WolListTest, MissingFileLeavesTheListEmpty) {
    WolList list(File());
    ASSERT_TRUE(list.AddOrUpdate("A", "01-00-00-00-00-01", "h", "", 4, 0, false));
    // Load on a missing file returns false and also drops the entry added before it.
    EXPECT_FALSE(list.Load());
    EXPECT_TRUE(list.Entries().empty());
}

TEST_F(WolListTest, LongFieldsAndLinesAreCut) {
    const QByteArray name(300, 'n');
    // The 300-character name is cut to 128 and the 40-character MAC to 32. C is never read because
    // loading stops at the broken second line.
    Write(name + "|" + QByteArray(40, 'a') + "|h|m|4|0|\n" + "B|" + QByteArray(600, 'b') + "|h|m|4|0|\nC|c|h|m|4|0|\n");
    WolList list(File());
    ASSERT_TRUE(list.Load());
    // The second line is read up to its 511th character, which leaves no six fields.
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].name, QString(128, 'n'));
    EXPECT_EQ(list.Entries()[0].mac, QString(32, 'a'));
}

TEST_F(WolListTest, AddOrUpdateUpdatesTheEntryWhateverTheMacsLetterCase) {
    WolList list(File());
    ASSERT_TRUE(list.AddOrUpdate("PC1", "aa-bb-cc-dd-ee-ff", "pc1.lab", "255.255.255.0", 4, 1, false));

    struct Step {
        const char* what;
        QString name, mac, mask;
        int port, option;
        // The entry afterwards.
        QString wantName, wantMac, wantMask;
        uint16_t wantPort, wantOption;
    } steps[] = {
        {"nothing given keeps everything", "", "AA-BB-CC-DD-EE-FF", "", 0, -1, "PC1", "AA-BB-CC-DD-EE-FF",
         "255.255.255.0", 4, 1},
        {"given fields replace", "Office", "aA-bB-cC-dD-eE-fF", "255.255.0.0", 9, 0, "Office", "aA-bB-cC-dD-eE-fF",
         "255.255.0.0", 9, 0},
        {"a negative port keeps it, option 0 is taken", "", "AA-BB-CC-DD-EE-FF", "", -5, 0, "Office",
         "AA-BB-CC-DD-EE-FF", "255.255.0.0", 9, 0},
    };
    // All steps use host "pc1.lab", so each one hits the same entry. An empty name or mask keeps
    // the old value, and port 0 or a negative port keeps the old port. Option -1 keeps the old
    // option, while 0 replaces it. The MAC is stored in the letter case of the latest call.
    for (const Step& s : steps) {
        ASSERT_TRUE(list.AddOrUpdate(s.name, s.mac, "pc1.lab", s.mask, s.port, s.option, false)) << s.what;
        ASSERT_EQ(list.Entries().size(), 1u) << s.what;
        const WolEntry& e = list.Entries()[0];
        EXPECT_EQ(e.name, s.wantName) << s.what;
        EXPECT_EQ(e.mac, s.wantMac) << s.what;
        EXPECT_EQ(e.mask, s.wantMask) << s.what;
        EXPECT_EQ(e.port, s.wantPort) << s.what;
        EXPECT_EQ(e.option, s.wantOption) << s.what;
    }

    // Another host, or no MAC at all.
    ASSERT_TRUE(list.AddOrUpdate("", "AA-BB-CC-DD-EE-FF", "PC1.lab", "", 4, 0, false));
    // "PC1.lab" differs from "pc1.lab" only in case, but hosts compare exactly, so a second entry
    // is added.
    EXPECT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[1].name, "AA-BB-CC-DD-EE-FF");
    // An empty MAC is refused and nothing is added. No call so far has saved, so the file does not
    // exist yet.
    EXPECT_FALSE(list.AddOrUpdate("PC2", "", "pc2.lab", "", 4, 0, true));
    EXPECT_EQ(list.Entries().size(), 2u);
    EXPECT_FALSE(QFile::exists(File()));
    ASSERT_TRUE(list.Find("aa-bb-cc-dd-ee-ff", "pc1.lab"));
    EXPECT_EQ(list.Find("aa-bb-cc-dd-ee-ff", "pc1.lab")->name, "Office");
    EXPECT_FALSE(list.Find("aa-bb-cc-dd-ee-ff", "pc1"));
}

TEST_F(WolListTest, FieldSeparatorsInTextCannotSplitTheLine) {
    WolList list(File());
    // The "|" and the newline are dropped from the name, leaving "Lab  bench2" with two spaces.
    ASSERT_TRUE(list.AddOrUpdate("Lab | bench\n2", "00-11-22-33-44-55", "pc1", "", 4, 0, true));
    ASSERT_TRUE(list.AddOrUpdate("Next", "00-11-22-33-44-66", "pc2", "", 4, 0, true));
    // A MAC made only of separators is refused, just as an empty one is.
    EXPECT_FALSE(list.AddOrUpdate("Bars", "||", "pc3", "", 4, 0, true));

    WolList again(File());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(Names(again), QStringList({"Lab  bench2", "Next"}));
}

TEST_F(WolListTest, RemoveTakesEveryEntryOfThatIdentityAndAlwaysSaves) {
    Write("A|01-00-00-00-00-01|h|m|4|0|\n");
    WolList list(File());
    ASSERT_TRUE(list.Load());
    ASSERT_TRUE(list.AddOrUpdate("B", "01-00-00-00-00-02", "h", "", 4, 0, false));
    // Removing an identity that is not in the list still saves and reports no error, which writes
    // B to the file even though it was added without a save.
    EXPECT_EQ(list.Remove("01-00-00-00-00-09", "h"), Error());
    EXPECT_EQ(Read(), "A|01-00-00-00-00-01|h|m|4|0|\nB|01-00-00-00-00-02|h||4|0|\n");
    EXPECT_EQ(list.Remove("01-00-00-00-00-01", "h"), Error());
    EXPECT_EQ(Names(list), QStringList({"B"}));
    EXPECT_EQ(Read(), "B|01-00-00-00-00-02|h||4|0|\n");
}

TEST_F(WolListTest, AFailedSaveLeavesTheOldFileAndSaysWhy) {
    const QByteArray old = "A|01-00-00-00-00-01|h|m|4|0|\n";
    Write(old);
    WolList list(File());
    ASSERT_TRUE(list.Load());
    Error saved;
    Error saveError;
    Error removeError;
    {
        // While the FullDisk object lives, all three ways of saving report EFBIG.
        FullDisk full;
        list.AddOrUpdate("B", "01-00-00-00-00-02", "h", "", 4, 0, true, &saved);
        saveError = list.Save();
        removeError = list.Remove("01-00-00-00-00-01", "h");
    }
    EXPECT_EQ(saved, Error::System(EFBIG));
    EXPECT_EQ(saveError, Error::System(EFBIG));
    EXPECT_EQ(removeError, Error::System(EFBIG));
    // The change stays in memory; the file and its folder are as they were.
    EXPECT_EQ(Names(list), QStringList({"B"}));
    EXPECT_EQ(Read(), old);
    // The Hidden flag makes sure no leftover temporary file is missed.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"WOL.txt"}));

    // The parent folder does not exist and is not created, so the save fails with ENOENT.
    WolList gone(dir_.filePath("gone/WOL.txt"));
    ASSERT_TRUE(gone.AddOrUpdate("B", "01-00-00-00-00-02", "h", "", 4, 0, false));
    EXPECT_EQ(gone.Save(), Error::System(ENOENT));

    // Each save has a temporary file of its own: a folder where a fixed temporary name
    // would be does not stand in its way.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("WOL.txttemp/x"));
    // The save succeeds despite that folder and leaves only WOL.txt among the files.
    EXPECT_EQ(list.Save(), Error());
    EXPECT_EQ(Read(), "B|01-00-00-00-00-02|h||4|0|\n");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"WOL.txt"}));
}

}  // namespace
