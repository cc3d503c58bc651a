/*
 * Checks how installer texts are decoded and read. A text is UTF-8 only when all of its bytes are
 * valid UTF-8, else Latin-1; a byte-order mark is dropped and CR LF becomes LF. Reading stops at
 * kInstallerTextLimit bytes, and the folder of a path ends at its last slash.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "InstallerFiles.h"

namespace {

TEST(InstallerFiles, TextsAreUtf8WhenValidElseLatin1) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString shown;
    };
    const Case cases[] = {
        {"UTF-8", "Lizenz f\xC3\xBCr \xE2\x82\xAC", QString::fromUtf8("Lizenz für €")},
        {"a byte-order mark is no character", "\xEF\xBB\xBFreadme", "readme"},
        {"Latin-1 bytes are not one replacement character each",
         "Lizenz f\xFCr Stra\xDF"
         "e",
         QString::fromLatin1("Lizenz f\xFCr Stra\xDF"
                             "e")},
        {"one bad sequence makes the whole text Latin-1", "\xC3\xBC and \xFC",
         QString::fromLatin1("\xC3\xBC and \xFC")},
        {"DOS line ends", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeInstallerText(c.bytes), c.shown);
    }
}

TEST(InstallerFiles, ReadsUpToTheLimitWithoutBreakingTheLastCharacter) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // The limit falls inside the last "ü": the text stays UTF-8 and ends before it.
    QByteArray bytes(kInstallerTextLimit - 1, 'a');
    bytes +=
        "\xC3\xBC"
        "beyond the limit";
    QFile file(folder + "License.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // Suppose the limit were 4: "aaa", 0xC3, 0xBC would be cut after 0xC3. The lone lead byte is
    // dropped rather than turning the whole text Latin-1, which leaves "aaa".
    const QString text = ReadInstallerText(folder, "License.txt");
    EXPECT_EQ(text.size(), kInstallerTextLimit - 1);
    EXPECT_EQ(text, QString(kInstallerTextLimit - 1, 'a'));
    // A file that does not exist reads as empty text.
    EXPECT_EQ(ReadInstallerText(folder, "readme.txt"), "");
}

TEST(InstallerFiles, TheFolderIsThePathUpToItsLastSlash) {
    EXPECT_EQ(InstallerFolderOf("/media/stick/corvinet/deskinstall"), "/media/stick/corvinet/");
    EXPECT_EQ(InstallerFolderOf("/deskinstall"), "/");
    // A name with no slash comes back unchanged, not as an empty folder.
    EXPECT_EQ(InstallerFolderOf("deskinstall"), "deskinstall");
}

}  // namespace
