/*
 * Tests how ShareList and ServerGroupCache write and read their pipe-separated UTF-8 files, each
 * test in a temporary folder of its own. The fixture writes raw bytes, reads them back and lists
 * the folder, so a test can compare exact file contents and notice any file a save leaves behind.
 * While a FullDisk object is in scope, saves fail with EFBIG, so tests can check that a failed
 * save keeps the old file.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FullDisk.h"
#include "PrintError.h"
#include "ServerGroupCache.h"
#include "ShareList.h"

namespace {

// "map.txt" and "Server.txt" in a folder of their own.
class ShareFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    // Opening with WriteOnly truncates, so each call replaces the whole file; the case loops below
    // rely on this to start every case from its own bytes.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, the same as an empty file; tests that must tell
    // the two apart check QFile::exists.
    QByteArray Read(const QString& name) const {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden files are listed too and the names are sorted, so a leftover file from a save shows
    // up and the expected list has a fixed order.
    QStringList Files() const {
        QStringList files = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        return files;
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a value; a refused name is reported and the entry is still returned.
    static ShareEntry Entry(const QString& local, const QString& remote, ShareEntry::Status status,
                            ShareEntry::Kind kind = ShareEntry::Kind::Folder) {
        ShareEntry e;
        EXPECT_TRUE(e.SetLocalName(local));
        EXPECT_TRUE(e.SetRemoteName(remote));
        e.SetStatus(status);
        e.SetKind(kind);
        return e;
    }
    static QStringList Lines(const ShareList& list) {
        QStringList lines;
        for (const ShareEntry& e : list.Entries()) {
            lines.append(e.ToLine());
        }
        return lines;
    }

    QTemporaryDir dir_;
};

// The written lines show the format local|remote|status|kind| with a trailing pipe:
// StatusConnected goes out as 1, StatusNew as 0, StatusUnreachable as 5, Folder as 0 and Printer
// as 1. Non-ASCII names go out as UTF-8 bytes.
TEST_F(ShareFilesTest, TheListIsSavedAsUtf8LinesAndReadBackAsItWas) {
    ShareList list(Path("map.txt"));
    list.Append(Entry("Docs", "\\\\srv\\docs", ShareEntry::StatusConnected));
    list.Append(Entry(QString::fromUtf8("Bücher 📚"), QString::fromUtf8("\\\\Ærø\\bøger"), ShareEntry::StatusNew));
    list.Append(Entry("Laser", "\\\\srv\\laser", ShareEntry::StatusUnreachable, ShareEntry::Kind::Printer));
    ASSERT_EQ(list.Save(), Error());
    EXPECT_EQ(Read("map.txt"), QString::fromUtf8("Docs|\\\\srv\\docs|1|0|\n"
                                                 "Bücher 📚|\\\\Ærø\\bøger|0|0|\n"
                                                 "Laser|\\\\srv\\laser|5|1|\n")
                                   .toUtf8());
    EXPECT_EQ(Files(), QStringList({"map.txt"}));

    // A second list on the same path checks the round trip: loading gives the same lines and
    // counts no line as unreadable.
    ShareList again(Path("map.txt"));
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(Lines(again), Lines(list));
    EXPECT_EQ(again.UnreadableLines(), 0);
}

TEST_F(ShareFilesTest, ReadingKeepsEveryReadableLine) {
    const QByteArray good1 = "A|\\\\s\\a|1|0|\n";
    const QByteArray good2 = "B|\\\\s\\b|2|1|\n";
    // Each case holds the whole file, the local names that must survive in order, and the number
    // of lines that must be counted as unreadable; a bad line never makes Load fail.
    struct Case {
        const char* what;
        QByteArray file;
        QStringList locals;
        qsizetype unreadable;
    } cases[] = {
        {"good lines", good1 + good2, {"A", "B"}, 0},
        {"a line with only two fields", good1 + "X|\\\\s\\x\n" + good2, {"A", "B"}, 1},
        {"a line with three fields", good1 + "X|\\\\s\\x|1|\n" + good2, {"A", "B"}, 1},
        {"a status or kind out of range, or not a plain number",
         good1 + "X|r|6|0|\nY|r|1|2|\nZ|r|-1|0|\nW|r| 1|0|\nV|r|x|0|\nU|r||0|\n" + good2,
         {"A", "B"},
         6},
        {"a line that is not UTF-8", good1 + "X\xff\xfe|r|1|0|\n" + good2, {"A", "B"}, 1},
        {"a carriage return inside a name", good1 + "X\rY|r|1|0|\n" + good2, {"A", "B"}, 1},
        {"Windows line ends, empty lines, text after the fourth field, no last line end",
         "A|\\\\s\\a|1|0|\r\n\n\r\nB|r|0|0|rest\nC|r|4|1|",
         {"A", "B", "C"},
         0},
        {"empty names and fields", "||0|0|\n", {""}, 0},
        {"an empty file", "", {}, 0},
    };
    for (const Case& c : cases) {
        Write("map.txt", c.file);
        ShareList list(Path("map.txt"));
        EXPECT_TRUE(list.Load()) << c.what;
        QStringList locals;
        for (const ShareEntry& e : list.Entries()) {
            locals.append(e.LocalName());
        }
        EXPECT_EQ(locals, c.locals) << c.what;
        EXPECT_EQ(list.UnreadableLines(), c.unreadable) << c.what;
    }
}

// The limits follow from the numbers. 127 letters plus a surrogate pair make 129 UTF-16 units, and
// the name is cut to 127, so at most 128 units fit and the pair is dropped whole rather than
// split. The 300-letter remote name is cut to 256.
TEST_F(ShareFilesTest, LongNamesAreCutWithoutSplittingACharacter) {
    const QString pair = QString::fromUtf8("📚");  // two UTF-16 units
    const QString local = QString(127, 'l') + pair;
    const QString remote = QString(300, 'r');
    Write("map.txt", (local + "|" + remote + "|0|0|\n").toUtf8());
    ShareList list(Path("map.txt"));
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].LocalName(), QString(127, 'l'));
    EXPECT_EQ(list.Entries()[0].RemoteName(), QString(256, 'r'));

    // SetLocalName also cuts instead of refusing: 126 letters, the pair and 'x' make 129 units,
    // and the cut to 128 keeps the pair and drops only the 'x'.
    ShareEntry e;
    ASSERT_TRUE(e.SetLocalName(QString(126, 'l') + pair + "x"));
    EXPECT_EQ(e.LocalName(), QString(126, 'l') + pair);
}

TEST_F(ShareFilesTest, ADamagedFileIsKeptAsBadBeforeTheNextSaveReplacesIt) {
    const QByteArray damaged = "A|\\\\s\\a|1|0|\nhand edited|\\\\s\\x\nB|\\\\s\\b|0|1|\n";
    Write("map.txt", damaged);
    ShareList list(Path("map.txt"));
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.UnreadableLines(), 1);
    EXPECT_FALSE(QFile::exists(Path("map.txt.bad")));  // loading writes nothing

    // A save that cannot write the copy leaves "map.txt" alone.
    {
        FullDisk full;
        EXPECT_EQ(list.Save(), Error::System(EFBIG));
    }
    // The failed save left map.txt as it was loaded and made no copy.
    EXPECT_EQ(Read("map.txt"), damaged);
    EXPECT_FALSE(QFile::exists(Path("map.txt.bad")));

    ASSERT_EQ(list.Save(), Error());
    EXPECT_EQ(Read("map.txt.bad"), damaged);
    EXPECT_EQ(Read("map.txt"), "A|\\\\s\\a|1|0|\nB|\\\\s\\b|0|1|\n");

    // Once copied, later saves leave the copy as it is.
    QFile::remove(Path("map.txt.bad"));
    // The copy is made only once for the damage that Load found: after it is removed, a further
    // save does not create it again.
    ASSERT_EQ(list.Save(), Error());
    EXPECT_FALSE(QFile::exists(Path("map.txt.bad")));
}

// A '|', a line feed or a carriage return would break the line format, so both setters refuse
// names holding one and leave the name and status unchanged. An accepted name moves an entry in
// any status except StatusNew to StatusChanged.
TEST_F(ShareFilesTest, ANameTheFileCannotCarryIsRefusedAndEditingAUsedEntryMarksItChanged) {
    for (const QString bad : {"a|b", "a\nb", "a\rb", "|"}) {
        ShareEntry e = Entry("Docs", "\\\\srv\\docs", ShareEntry::StatusConnected);
        EXPECT_FALSE(e.SetLocalName(bad)) << bad.toStdString();
        EXPECT_FALSE(e.SetRemoteName(bad)) << bad.toStdString();
        EXPECT_EQ(e.LocalName(), "Docs");
        EXPECT_EQ(e.RemoteName(), "\\\\srv\\docs");
        EXPECT_EQ(e.GetStatus(), ShareEntry::StatusConnected);
    }
    const struct {
        ShareEntry::Status before, after;
    } statuses[] = {
        {ShareEntry::StatusNew, ShareEntry::StatusNew},
        {ShareEntry::StatusConnected, ShareEntry::StatusChanged},
        {ShareEntry::StatusDisconnected, ShareEntry::StatusChanged},
        {ShareEntry::StatusFailed, ShareEntry::StatusChanged},
        {ShareEntry::StatusChanged, ShareEntry::StatusChanged},
        {ShareEntry::StatusUnreachable, ShareEntry::StatusChanged},
    };
    for (const auto& s : statuses) {
        for (const bool local : {true, false}) {
            ShareEntry e = Entry("Docs", "\\\\srv\\docs", s.before);
            ASSERT_TRUE(local ? e.SetLocalName("Other") : e.SetRemoteName("\\\\srv\\other"));
            EXPECT_EQ(e.GetStatus(), s.after) << s.before << (local ? " local" : " remote");
        }
    }
}

// Under a full disk both saves return EFBIG, both old files keep their bytes, and the folder holds
// no other file. A save into a missing folder fails with ENOENT instead of creating the folder.
TEST_F(ShareFilesTest, AFailedSaveLeavesTheOldFilesAndSaysWhy) {
    const QByteArray oldMap = "A|\\\\s\\a|1|0|\n";
    const QByteArray oldServers = "\\\\S|WORKGROUP|\n";
    Write("map.txt", oldMap);
    Write("Server.txt", oldServers);
    ShareList list(Path("map.txt"));
    ServerGroupCache cache(Path("Server.txt"));
    ASSERT_TRUE(list.Load());
    ASSERT_TRUE(cache.Load());
    list.Append(Entry("B", "\\\\s\\b", ShareEntry::StatusNew));
    ASSERT_TRUE(cache.Set("\\\\T", "LAB"));
    Error listError, cacheError;
    {
        FullDisk full;
        listError = list.Save();
        cacheError = cache.Save();
    }
    EXPECT_EQ(listError, Error::System(EFBIG));
    EXPECT_EQ(cacheError, Error::System(EFBIG));
    EXPECT_EQ(Read("map.txt"), oldMap);
    EXPECT_EQ(Read("Server.txt"), oldServers);
    EXPECT_EQ(Files(), QStringList({"Server.txt", "map.txt"}));

    ShareList nowhere(Path("gone/map.txt"));
    EXPECT_EQ(nowhere.Save(), Error::System(ENOENT));
}

// Load keeps the first line for each key and never overwrites a key the cache already holds. A
// missing file makes Load return false but keeps the held keys. Set refuses an empty key and a key
// or group holding '|' or a line feed.
TEST_F(ShareFilesTest, ServerFileRules) {
    struct Case {
        const char* what;
        QByteArray file;
        std::map<QString, QString> groups;
    } cases[] = {
        {"a key already read is skipped", "\\\\B|ONE|\n\\\\A|LAB|\n\\\\B|TWO|\n", {{"\\\\A", "LAB"}, {"\\\\B", "ONE"}}},
        {"a key the cache holds keeps its group", "\\\\KNOWN|FILE|\n", {{"\\\\KNOWN", "HELD"}}},
        {"lines without two fields, empty keys and damage are left out; the rest is read",
         "\\\\A|\n|X|\n\\\\B\xff|Y|\n\\\\C|\r|\n\\\\D||\n\\\\E|WG|rest\n",
         {{"\\\\D", ""}, {"\\\\E", "WG"}}},
    };
    for (const Case& c : cases) {
        Write("Server.txt", c.file);
        ServerGroupCache cache(Path("Server.txt"));
        ASSERT_TRUE(cache.Set("\\\\KNOWN", "HELD"));
        EXPECT_TRUE(cache.Load()) << c.what;
        std::map<QString, QString> want = c.groups;
        // try_emplace adds KNOWN only where the case does not list it, so the second case keeps
        // its own expectation.
        want.try_emplace("\\\\KNOWN", "HELD");
        EXPECT_EQ(cache.Groups(), want) << c.what;
    }

    ServerGroupCache cache(Path("missing.txt"));
    ASSERT_TRUE(cache.Set("\\\\A", "LAB"));
    EXPECT_FALSE(cache.Load());
    EXPECT_EQ(cache.Groups(), (std::map<QString, QString>{{"\\\\A", "LAB"}}));
    EXPECT_FALSE(cache.Set("\\\\B", "WORK|GROUP"));
    EXPECT_FALSE(cache.Set("\\\\B\n", "LAB"));
    EXPECT_FALSE(cache.Set("", "LAB"));
    ASSERT_TRUE(cache.Set("\\\\B", QString::fromUtf8("ÄRBETE")));

    ServerGroupCache saved(Path("Server.txt"));
    EXPECT_EQ(saved.Save(), Error());
    EXPECT_EQ(Read("Server.txt"), "");  // an empty cache, an empty file
    ASSERT_TRUE(saved.Set("\\\\B", QString::fromUtf8("ÄRBETE")));
    ASSERT_TRUE(saved.Set("\\\\A", "LAB"));
    EXPECT_EQ(saved.Save(), Error());
    // Keys are written in ascending order, not in the order Set was called, each on a line of the
    // form key|group| in UTF-8.
    EXPECT_EQ(Read("Server.txt"), QString::fromUtf8("\\\\A|LAB|\n\\\\B|ÄRBETE|\n").toUtf8());
}

// The key is two backslashes followed by the upper-cased text between the leading pair and the
// next backslash. A remote name with no server part, even an empty one, gives the two backslashes
// alone.
TEST_F(ShareFilesTest, ServerKeyIsTheUpperCaseServerOfTheRemoteName) {
    const struct {
        const char* remote;
        const char* key;
    } cases[] = {
        {"\\\\srv\\docs", "\\\\SRV"},
        {"\\\\Srv.Lab\\docs\\deeper", "\\\\SRV.LAB"},
        {"\\\\srv", "\\\\SRV"},
        {"\\\\", "\\\\"},
        {"", "\\\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerGroupCache::ServerKey(c.remote), c.key) << c.remote;
    }
}

}  // namespace
