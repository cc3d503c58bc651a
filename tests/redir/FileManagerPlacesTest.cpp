/*
 * Adds and removes a place for the NETWORK folder in the GTK bookmarks file and the KDE
 * user-places XBEL file, and checks both. The byte-level functions WithGtkBookmark,
 * WithoutGtkBookmark, WithKdePlace and WithoutKdePlace are tested first on contents in memory.
 * Adding must change nothing the second time, removing must give the input back byte for byte, and
 * KDE files that do not parse must come back as nullopt. PlacesFilesTest then points HOME and the
 * XDG variables into a temporary folder so that Add and Remove work on real files. Those tests
 * check where the paths come from, which missing files get created, and that a broken or
 * unreadable file is kept while the other file still changes.
 */
#include "FileManagerPlaces.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// kFolder is the folder every case bookmarks; kOurLine is exactly what WithGtkBookmark appends for
// it: the folder's file URI, a space, the label NETWORK and a newline.
const QString kFolder = "/run/user/1000/corvinet/NETWORK";
const QByteArray kOurLine = "file:///run/user/1000/corvinet/NETWORK NETWORK\n";

// ---- GTK bookmarks -------------------------------------------------------------------

struct GtkCase {
    // Printed with each failure so the failing case can be told apart.
    const char* what;
    // The bookmarks file's bytes before adding.
    QByteArray before;
    // The bytes expected after one add, which a second add must also return unchanged.
    QByteArray added;
};

TEST(GtkBookmarks, AddAppendsOneLineAndKeepsTheRest) {
    const GtkCase cases[] = {
        {"empty file", "", kOurLine},
        {"other bookmarks", "file:///home/u/Music Music\nsftp://host/srv\n",
         "file:///home/u/Music Music\nsftp://host/srv\n" + kOurLine},
        {"last line without newline", "file:///home/u/Music", "file:///home/u/Music\n" + kOurLine},
        {"already there", "file:///a\n" + kOurLine + "file:///b\n", "file:///a\n" + kOurLine + "file:///b\n"},
        {"already there, renamed by the user", "file:///run/user/1000/corvinet/NETWORK Shares\n",
         "file:///run/user/1000/corvinet/NETWORK Shares\n"},
        {"only a prefix of ours", "file:///run/user/1000/corvinet/NETWORK2 N2\n",
         "file:///run/user/1000/corvinet/NETWORK2 N2\n" + kOurLine},
    };
    for (const GtkCase& c : cases) {
        QByteArray once = FileManagerPlaces::WithGtkBookmark(c.before, kFolder);
        EXPECT_EQ(once, c.added) << c.what;
        // Feeding the result back in must change nothing, so adding again never piles up duplicate
        // lines.
        EXPECT_EQ(FileManagerPlaces::WithGtkBookmark(once, kFolder), once) << c.what << ": added twice";
    }
}

// Each rest is checked three ways: alone it must come back unchanged, with several of our lines
// around it only ours may go, and after an add followed by a remove it must equal expected.
TEST(GtkBookmarks, RemoveTakesOnlyOurLinesAndLeavesTheOthersByteForByte) {
    // Lines that look like ours but are not: another folder, a path below ours, CR LF ends,
    // bytes that are no UTF-8.
    const QByteArray others[] = {
        "",
        "file:///home/u/Music Music\n",
        "file:///run/user/1000/corvinet/NETWORK2 NETWORK\nfile:///run/user/1000/corvinet/NETWORK/sub NETWORK\n",
        "file:///a\r\nfile:///b \xff\xfe\r\n  \n",
        "no newline at the end",
    };
    for (const QByteArray& rest : others) {
        EXPECT_EQ(FileManagerPlaces::WithoutGtkBookmark(rest, kFolder), rest) << rest.constData();
        // Ours first, twice, renamed, last without a newline: all of ours go.
        QByteArray withOurs = kOurLine + rest;
        if (!withOurs.endsWith('\n')) {
            withOurs += '\n';
        }
        // chopped(1) drops kOurLine's newline, so the file ends on one of our lines with no line
        // break after it.
        withOurs += "file:///run/user/1000/corvinet/NETWORK Renamed\n" + kOurLine.chopped(1);
        // Only a newline that was put after rest is kept: "no newline at the end" is expected back
        // as "no newline at the end\n", while "" stays "" because withOurs then starts directly
        // with kOurLine.
        QByteArray expected = rest;
        if (!rest.isEmpty() && !rest.endsWith('\n')) {
            expected += '\n';
        }
        EXPECT_EQ(FileManagerPlaces::WithoutGtkBookmark(withOurs, kFolder), expected) << rest.constData();
        // Added and removed again: the file as it was (a newline only where one was missing).
        EXPECT_EQ(FileManagerPlaces::WithoutGtkBookmark(FileManagerPlaces::WithGtkBookmark(rest, kFolder), kFolder),
                  expected)
            << rest.constData();
    }
}

// The space in the folder becomes %20 in the URI, and removal must match that encoded form, so
// adding and then removing gives an empty file.
TEST(GtkBookmarks, FolderNamesAreWrittenAsUris) {
    QByteArray added = FileManagerPlaces::WithGtkBookmark("", "/tmp/a b/NETWORK");
    EXPECT_EQ(added, "file:///tmp/a%20b/NETWORK NETWORK\n");
    EXPECT_EQ(FileManagerPlaces::WithoutGtkBookmark(added, "/tmp/a b/NETWORK"), "");
}

// ---- KDE places ----------------------------------------------------------------------

const QByteArray kKdePlaces = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xbel>
<xbel xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info" xmlns:kdepriv="http://www.kde.org/kdepriv">
 <info>
  <metadata owner="http://www.kde.org">
   <kde_places_version>4</kde_places_version>
  </metadata>
 </info>
 <bookmark href="file:///home/u">
  <title>Home</title>
  <info>
   <metadata owner="http://freedesktop.org">
    <bookmark:icon name="user-home"/>
   </metadata>
   <metadata owner="http://www.kde.org">
    <ID>1700000000/0</ID>
    <isSystemItem>true</isSystemItem>
   </metadata>
  </info>
 </bookmark>
 <bookmark href="trash:/">
  <title>Trash &amp; bin – Ünïcode</title>
  <info>
   <metadata owner="http://www.kde.org">
    <ID>1700000000/1</ID>
   </metadata>
  </info>
 </bookmark>
</xbel>
)";

// The hrefs of the bookmarks whose ID is ours.
QStringList OurHrefs(const QByteArray& xbel) {
    QXmlStreamReader reader(xbel);
    QStringList hrefs;
    // Holds the href of the latest bookmark start tag, so an ID found further down is credited to
    // the bookmark that encloses it.
    QString href;
    while (!reader.atEnd()) {
        reader.readNext();
        // Names are compared without namespace or prefix, so any element named bookmark or ID
        // counts.
        if (reader.isStartElement() && reader.name() == u"bookmark") {
            href = reader.attributes().value("href").toString();
        } else if (reader.isStartElement() && reader.name() == u"ID" &&
                   reader.readElementText() == QLatin1String(FileManagerPlaces::kPlaceId)) {
            // Only an ID whose whole text equals kPlaceId counts, not one that merely contains it.
            hrefs << href;
        }
    }
    // A parse error in a result fails the calling test and prints the whole document, so malformed
    // output cannot pass by yielding an empty list.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xbel.constData();
    return hrefs;
}

// A named XBEL file as bytes; the name is printed on failure.
struct XbelCase {
    const char* what;
    QByteArray xbel;
};

// The cases cover namespaced KDE output with an entity and a non-ASCII title, a one-line file, CR
// LF line ends with an indented end tag and a comment after it, and a bookmark of the user's own
// to our folder. That last one carries no ID of ours, so it is kept and ours is added beside it,
// leaving exactly one href in OurHrefs.
TEST(KdePlaces, AddInsertsOneBookmarkAndRemoveGivesTheFileBackByteForByte) {
    const XbelCase cases[] = {
        {"KDE's own file", kKdePlaces},
        {"one line, no namespaces", R"(<xbel><bookmark href="file:///srv"><title>srv</title></bookmark></xbel>)"},
        {"indented end tag, CR LF",
         "<?xml version=\"1.0\"?>\r\n<xbel>\r\n <folder><title>F</title></folder>\r\n  "
         "</xbel>\r\n<!-- after -->\r\n"},
        {"a bookmark to our folder that the user made", R"(<xbel>
 <bookmark href="file:///run/user/1000/corvinet/NETWORK"><title>mine</title></bookmark>
</xbel>
)"},
    };
    for (const XbelCase& c : cases) {
        std::optional<QByteArray> added = FileManagerPlaces::WithKdePlace(c.xbel, kFolder);
        ASSERT_TRUE(added) << c.what;
        EXPECT_EQ(OurHrefs(*added), QStringList{"file:///run/user/1000/corvinet/NETWORK"}) << c.what;
        // Everything before the end tag is as it was.
        qsizetype end = c.xbel.lastIndexOf("</xbel>");
        // The prefix runs up to the start of the line holding the last "</xbel>": for the CR LF
        // case that is everything before "  </xbel>", and for the one-line case lastIndexOf gives
        // -1, so the prefix is empty and only the other checks apply.
        EXPECT_TRUE(added->startsWith(c.xbel.left(c.xbel.lastIndexOf('\n', end) + 1))) << c.what;
        // A second add must return the same bytes, so a bookmark of ours that is already there is
        // recognised and not duplicated.
        EXPECT_EQ(FileManagerPlaces::WithKdePlace(*added, kFolder), added) << c.what << ": added twice";
        // Removal must restore the input exactly, including its line ends, indentation and the
        // comment after the end tag.
        EXPECT_EQ(FileManagerPlaces::WithoutKdePlace(*added), c.xbel) << c.what;
    }
}

// Only the ID element marks a bookmark as ours: the same href without that ID, an ID with extra
// text and that ID's text used as a title all stay.
TEST(KdePlaces, RemoveTakesOnlyBookmarksMarkedOurs) {
    const QByteArray kept = R"(<xbel>
 <bookmark href="file:///run/user/1000/corvinet/NETWORK"><title>same place, not ours</title></bookmark>
 <bookmark href="file:///x"><info><metadata owner="http://www.kde.org"><ID>corvinet-network-2</ID></metadata></info></bookmark>
 <bookmark href="file:///y"><title>corvinet-network</title></bookmark>
</xbel>
)";
    EXPECT_EQ(FileManagerPlaces::WithoutKdePlace(kept), kept);

    // Ours twice (an older folder too), one of them on a line shared with another entry.
    const QByteArray withOurs = R"(<xbel>
 <bookmark href="file:///run/user/1/corvinet/NETWORK"><info><metadata owner="http://www.kde.org"><ID>corvinet-network</ID></metadata></info></bookmark>
 <bookmark href="file:///a"><title>A</title></bookmark> <bookmark href="b"><info><metadata><ID>corvinet-network</ID></metadata></info></bookmark>
</xbel>
)";
    // The first of ours goes with its whole line even though its href points to another folder.
    // The second shares a line with bookmark A and has metadata without an owner, so only its
    // element is cut and the space before it stays.
    const QByteArray expected = R"(<xbel>
 <bookmark href="file:///a"><title>A</title></bookmark> 
</xbel>
)";
    EXPECT_EQ(FileManagerPlaces::WithoutKdePlace(withOurs), expected);
}

// Each case must give nullopt from both calls so the file is not rewritten: an unclosed element,
// kKdePlaces cut at 400 bytes, a root that is not xbel, bytes that are not UTF-8, and a prefix
// with no namespace.
TEST(KdePlaces, FilesThatAreNotXbelAreLeftAlone) {
    const XbelCase cases[] = {
        {"broken XML", "<xbel><bookmark href=\"a\"></xbel>"},
        {"cut short", QByteArray(kKdePlaces).left(400)},
        {"another document", "<html><body/></html>"},
        {"not UTF-8", "<xbel><bookmark href=\"a\"><title>\xe9t\xe9</title></bookmark></xbel>"},
        {"an undeclared prefix", "<xbel><bookmark href=\"a\"><x:y/></bookmark></xbel>"},
    };
    for (const XbelCase& c : cases) {
        EXPECT_EQ(FileManagerPlaces::WithKdePlace(c.xbel, kFolder), std::nullopt) << c.what;
        EXPECT_EQ(FileManagerPlaces::WithoutKdePlace(c.xbel), std::nullopt) << c.what;
    }
}

// A file with no bookmark at all (empty, blank, an empty root, or only info) comes back unchanged
// from both calls rather than as nullopt, so no place is written into it.
TEST(KdePlaces, AFileWithoutEntriesIsLeftForKdeToFillWithItsDefaults) {
    for (const QByteArray& xbel : {QByteArray(""), QByteArray(" \n"), QByteArray("<xbel/>"),
                                   QByteArray("<xbel><info><metadata/></info></xbel>\n")}) {
        EXPECT_EQ(FileManagerPlaces::WithKdePlace(xbel, kFolder), xbel) << xbel.constData();
        EXPECT_EQ(FileManagerPlaces::WithoutKdePlace(xbel), xbel) << xbel.constData();
    }
}

// The XML-special characters & and " must arrive intact in the parsed href: the ampersand stays
// literal in the URI, while the space and the quotes become %20 and %22. OurHrefs reads the
// attribute through the parser, so a bare & in the bytes would fail it.
TEST(KdePlaces, TheHrefIsEscaped) {
    std::optional<QByteArray> added =
        FileManagerPlaces::WithKdePlace("<xbel><separator/></xbel>", "/tmp/a&b \"c\"/NETWORK");
    ASSERT_TRUE(added);
    EXPECT_EQ(OurHrefs(*added), QStringList{"file:///tmp/a&b%20%22c%22/NETWORK"});
}

// ---- The files themselves --------------------------------------------------------------

// HOME and the XDG folders point into a temporary folder for each test.
class PlacesFilesTest : public ::testing::Test {
  protected:
    // qgetenv cannot tell an unset variable from an empty one, so whether each variable was set is
    // saved too. HOME then points at the temporary folder and the XDG variables are unset, so the
    // default paths below HOME apply.
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        }
        qputenv("HOME", QFile::encodeName(home_.path()));
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }
    // Variables that were unset before are removed again instead of being left empty.
    void TearDown() override {
        for (const auto& [name, value, set] : saved_) {
            set ? qputenv(name, value) : qunsetenv(name);
        }
    }

    // A file that cannot be opened reads as "(missing)", which no expected content equals, so a
    // comparison fails instead of matching "".
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        // Parent folders such as .config/gtk-3.0 do not exist yet in a fresh temporary home.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir home_;
    // Name, saved value and whether it was set, for each variable SetUp changes.
    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

TEST_F(PlacesFilesTest, PathsComeFromTheEnvironment) {
    EXPECT_EQ(FileManagerPlaces::GtkBookmarksPath(), home_.path() + "/.config/gtk-3.0/bookmarks");
    EXPECT_EQ(FileManagerPlaces::KdePlacesPath(), home_.path() + "/.local/share/user-places.xbel");
    // Absolute XDG values replace the defaults below HOME.
    qputenv("XDG_CONFIG_HOME", "/x/config");
    qputenv("XDG_DATA_HOME", "/x/data");
    EXPECT_EQ(FileManagerPlaces::GtkBookmarksPath(), "/x/config/gtk-3.0/bookmarks");
    EXPECT_EQ(FileManagerPlaces::KdePlacesPath(), "/x/data/user-places.xbel");
    // Relative values do not count (the base-directory rules).
    qputenv("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(FileManagerPlaces::GtkBookmarksPath(), home_.path() + "/.config/gtk-3.0/bookmarks");
    // With neither HOME nor XDG_DATA_HOME set, no KDE path can be formed, so the path is empty and
    // Add fails with a reason.
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(FileManagerPlaces::KdePlacesPath(), "");
    QString why;
    EXPECT_FALSE(FileManagerPlaces::Add(kFolder, why));
    EXPECT_FALSE(why.isEmpty());
}

// Remove with no files present succeeds and creates neither file. Add creates the GTK bookmarks,
// parent folders included, holding only our line, but not the KDE file. The final Remove leaves an
// empty GTK file rather than deleting it.
TEST_F(PlacesFilesTest, MissingFilesAreCreatedOnlyByAddingAndOnlyForGtk) {
    const QString gtk = FileManagerPlaces::GtkBookmarksPath();
    const QString kde = FileManagerPlaces::KdePlacesPath();
    QString why;
    EXPECT_TRUE(FileManagerPlaces::Remove(kFolder, why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(gtk));
    EXPECT_FALSE(QFileInfo::exists(kde));

    EXPECT_TRUE(FileManagerPlaces::Add(kFolder, why)) << why.toStdString();
    EXPECT_EQ(Read(gtk), kOurLine);
    EXPECT_FALSE(QFileInfo::exists(kde));

    EXPECT_TRUE(FileManagerPlaces::Remove(kFolder, why)) << why.toStdString();
    EXPECT_EQ(Read(gtk), "");
}

// The two Adds check on disk that adding twice adds once, and kKdePlaces, with its entity and
// non-ASCII title, must come back byte for byte after Remove.
TEST_F(PlacesFilesTest, OnAndOffLeaveBothFilesAsTheyWere) {
    const QString gtk = FileManagerPlaces::GtkBookmarksPath();
    const QString kde = FileManagerPlaces::KdePlacesPath();
    const QByteArray gtkBefore = "file:///home/u/Music Music\nsmb://host/share\n";
    Write(gtk, gtkBefore);
    Write(kde, kKdePlaces);
    QString why;
    ASSERT_TRUE(FileManagerPlaces::Add(kFolder, why)) << why.toStdString();
    ASSERT_TRUE(FileManagerPlaces::Add(kFolder, why)) << why.toStdString();
    EXPECT_EQ(Read(gtk), gtkBefore + kOurLine);
    EXPECT_EQ(OurHrefs(Read(kde)), QStringList{"file:///run/user/1000/corvinet/NETWORK"});
    ASSERT_TRUE(FileManagerPlaces::Remove(kFolder, why)) << why.toStdString();
    EXPECT_EQ(Read(gtk), gtkBefore);
    EXPECT_EQ(Read(kde), kKdePlaces);
    // No temporary files left beside them.
    EXPECT_EQ(QDir(QFileInfo(gtk).absolutePath()).entryList(QDir::Files), QStringList{"bookmarks"});
    EXPECT_EQ(QDir(QFileInfo(kde).absolutePath()).entryList(QDir::Files), QStringList{"user-places.xbel"});
}

// The KDE file does not parse: Add reports failure naming that file and leaves it untouched, yet
// the GTK line is still written. Remove likewise fails on the KDE file while the GTK line is
// removed.
TEST_F(PlacesFilesTest, ABrokenPlacesFileIsKeptAndTheBookmarksStillChange) {
    const QString gtk = FileManagerPlaces::GtkBookmarksPath();
    const QString kde = FileManagerPlaces::KdePlacesPath();
    const QByteArray broken = "<xbel><bookmark href=\"a\">";
    Write(kde, broken);
    QString why;
    EXPECT_FALSE(FileManagerPlaces::Add(kFolder, why));
    EXPECT_TRUE(why.contains("user-places.xbel")) << why.toStdString();
    EXPECT_EQ(Read(kde), broken);
    EXPECT_EQ(Read(gtk), kOurLine);

    why.clear();
    EXPECT_FALSE(FileManagerPlaces::Remove(kFolder, why));
    EXPECT_EQ(Read(kde), broken);
    EXPECT_EQ(Read(gtk), "");
}

TEST_F(PlacesFilesTest, AFileThatCannotBeReadIsNeverReplaced) {
    // A folder where the bookmarks should be: there, but not readable as a file (even for root).
    const QString gtk = FileManagerPlaces::GtkBookmarksPath();
    ASSERT_TRUE(QDir().mkpath(gtk + "/inside"));
    QString why;
    // Opening the folder as a file fails, so Add and Remove both fail with a message naming the
    // file, and the folder with its content survives, showing nothing was written over it.
    EXPECT_FALSE(FileManagerPlaces::Add(kFolder, why));
    EXPECT_TRUE(why.contains("bookmarks")) << why.toStdString();
    EXPECT_FALSE(FileManagerPlaces::Remove(kFolder, why));
    EXPECT_TRUE(QFileInfo(gtk + "/inside").isDir());
}

}  // namespace
