/*
 * Tests for network browsing. BrowseShares splits UNC paths into location, parent and server and
 * turns them into smb URLs. It builds the rows shown for an enumeration or for the cached top
 * level, marking shares that are already listed in the ShareList and servers that are unreachable.
 * The command test runs `share browse` through RunShareCommand, with CORVINET_HOME pointing at a
 * temporary program folder and ScopedPlatform supplying the fake redirector. It checks the text
 * output, the JSON output and the exit codes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "BrowseShares.h"
#include "ExitCode.h"
#include "ProgramFolder.h"
#include "ScopedPlatform.h"
#include "ServerGroupCache.h"
#include "ShareCommand.h"
#include "ShareList.h"

namespace {

using Icon = BrowseRow::Icon;
using Type = ShareService::Resource::Type;

TEST(BrowseSharesPathTest, RulesOfEveryKindOfPath) {
    struct Case {
        const char* path;
        const char* location;
        const char* parent;
        const char* server;
        bool share;
    };
    // A lone backslash or double backslash has no location. A share path needs both a server and a
    // share name, and a path with an empty server name has none. A name without backslashes is
    // taken as a workgroup, which is its own server part.
    const Case cases[] = {
        {"", "", "", "", false},
        {"\\", "", "", "\\", false},
        {"\\\\", "", "", "\\\\", false},
        {"\\\\srv", "\\\\srv", "", "\\\\srv", false},
        {"\\\\srv\\", "\\\\srv\\", "\\\\srv", "\\\\srv", false},
        {"\\\\srv\\docs", "\\\\srv\\docs", "\\\\srv", "\\\\srv", true},
        {"\\\\srv\\docs\\sub", "\\\\srv\\docs\\sub", "\\\\srv\\docs", "\\\\srv", true},
        {"\\\\\\docs", "\\\\\\docs", "", "\\\\", false},  // no server name
        {"LABGROUP", "LABGROUP", "", "LABGROUP", false},  // a workgroup
        {"\\x", "\\x", "", "\\x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BrowseShares::Location(c.path), c.location);
        EXPECT_EQ(BrowseShares::Parent(c.path), c.parent);
        EXPECT_EQ(BrowseShares::ServerPart(c.path), c.server);
        EXPECT_EQ(BrowseShares::IsSharePath(c.path), c.share);
    }
}

TEST(BrowseSharesPathTest, OnlyUncPathsNameAServerForTheCache) {
    ServerGroupCache cache("/nonexistent/Server.txt");
    ASSERT_TRUE(cache.Set("\\\\KNOWN", "GRP"));
    // Only UNC paths with a server name are noted. A new server is stored upper-cased with an
    // empty group. "\\\\known\\x" matches the existing "\\\\KNOWN" regardless of case, so its
    // group stays "GRP".
    for (const char* path : {"\\\\srv\\docs", "\\\\known\\x", "\\\\", "\\", "", "LABGROUP", "\\\\\\x"}) {
        BrowseShares::NoteServer(cache, path);
    }
    EXPECT_EQ(cache.Groups(), (std::map<QString, QString>{{"\\\\KNOWN", "GRP"}, {"\\\\SRV", ""}}));
}

TEST(BrowseSharesPathTest, PathChoicesAreTheParentsWithoutDuplicates) {
    // Each path gives its parent, or itself when it has none. Duplicates are dropped regardless of
    // case, so "\\\\A" from the second path gives way to the earlier "\\\\a"; the rest keep their
    // order of first appearance.
    EXPECT_EQ(BrowseShares::PathChoices({"\\\\a\\x", "\\\\A\\y", "\\\\", "\\\\b", "\\\\a\\x\\deep"}),
              (QStringList{"\\\\a", "\\\\", "\\\\b", "\\\\a\\x"}));
    EXPECT_TRUE(BrowseShares::PathChoices({}).isEmpty());
}

TEST(BrowseSharesPathTest, SmbUrlEncodesEveryName) {
    // Backslashes become slashes, and space, '#' and '?' are percent-encoded; a trailing backslash
    // adds no empty part.
    EXPECT_EQ(BrowseShares::SmbUrl("\\\\srv\\my docs\\a#b?c"), "smb://srv/my%20docs/a%23b%3Fc");
    EXPECT_EQ(BrowseShares::SmbUrl("\\\\srv\\"), "smb://srv");
}

// Builds an entry without checking the setters' results.
ShareEntry Entry(const QString& local, const QString& remote, ShareEntry::Status status) {
    ShareEntry e;
    e.SetLocalName(local);
    e.SetRemoteName(remote);
    e.SetStatus(status);
    return e;
}

TEST(BrowseSharesRowsTest, EnumerationRowsMarkListedSharesAndLeaveHiddenOnesOut) {
    ShareList list("/nonexistent/map.txt");
    list.Append(Entry("docs", "\\\\SRV\\DOCS", ShareEntry::StatusDisconnected));
    list.Append(Entry("lp", "\\\\srv\\laser", ShareEntry::StatusConnected));
    const std::vector<ShareService::Resource> resources = {
        {Type::Workgroup, "LABGROUP", ""},      {Type::Server, "\\\\LABSMB1", "one"},
        {Type::Folder, "\\\\srv\\docs", ""},    {Type::Folder, "\\\\srv\\public", ""},
        {Type::Printer, "\\\\srv\\laser", ""},  {Type::Printer, "\\\\srv\\ink", ""},
        {Type::Folder, "\\\\srv\\hidden$", ""}, {Type::Printer, "\\\\srv\\print$", ""},
        {Type::Other, "\\\\srv\\IPC$", ""},     {Type::Other, "\\\\srv\\comm", ""},
    };
    std::vector<std::pair<QString, Icon>> rows;
    // Workgroups and servers become containers in their given order. Names ending in '$' and
    // resources of type Other are left out. A share becomes "listed" when the list holds its
    // remote name; the case may differ, as with "\\\\SRV\\DOCS".
    for (const BrowseRow& row : BrowseShares::NetworkRows(resources, list)) {
        rows.emplace_back(row.name, row.icon);
    }
    const std::vector<std::pair<QString, Icon>> expected = {
        {"LABGROUP", Icon::Container},           {"\\\\LABSMB1", Icon::Container},
        {"\\\\srv\\docs", Icon::FolderListed},   {"\\\\srv\\public", Icon::Folder},
        {"\\\\srv\\laser", Icon::PrinterListed}, {"\\\\srv\\ink", Icon::Printer},
    };
    EXPECT_EQ(rows, expected);
}

TEST(BrowseSharesRowsTest, TopLevelIsTheCacheWithUnreachableServersMarked) {
    ServerGroupCache cache("/nonexistent/Server.txt");
    cache.Set("\\\\A", "G1");
    cache.Set("\\\\B", "");
    ShareList list("/nonexistent/map.txt");
    list.Append(Entry("x", "\\\\b\\x", ShareEntry::StatusUnreachable));
    list.Append(Entry("y", "\\\\a\\y", ShareEntry::StatusDisconnected));
    // One row is made per cache entry, in cache order with its group. "\\\\B" is marked
    // unreachable because the list holds an unreachable share on "\\\\b"; the case may differ. A
    // disconnected share leaves "\\\\A" a plain server.
    const std::vector<BrowseRow> rows = BrowseShares::TopLevelRows(cache, list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "\\\\A");
    EXPECT_EQ(rows[0].group, "G1");
    EXPECT_EQ(rows[0].icon, Icon::Server);
    EXPECT_EQ(rows[1].name, "\\\\B");
    EXPECT_EQ(rows[1].icon, Icon::ServerUnreachable);
}

// `corvinet share browse` in a program folder of its own, against the fake redirector.
class ShareBrowseCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        // The variable is saved and restored, so the temporary program folder affects only this
        // test.
        savedHome_ = qgetenv("CORVINET_HOME");
        qputenv("CORVINET_HOME", home_.path().toUtf8());
    }
    void TearDown() override { qputenv("CORVINET_HOME", savedHome_); }

    // Captures standard output and error of one command run; both buffers are emptied first, so
    // each check sees only the latest run.
    int Run(const QStringList& args) {
        out_.clear();
        err_.clear();
        QTextStream o(&out_), e(&err_);
        const int status = RunShareCommand(args, o, e);
        o.flush();
        e.flush();
        return status;
    }
    static void Write(const QString& name, const QByteArray& bytes) {
        QFile f(ProgramFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir home_;
    QByteArray savedHome_;
    ScopedPlatform platform_;
    QString out_, err_;
};

TEST_F(ShareBrowseCommandTest, PrintsTheTopLevelAndAServersShares) {
    // The top level comes from Server.txt, sorted by name. The escape character in EVIL's group is
    // printed as the text "\\x1b", not sent raw, and listing the top level makes no redirector
    // call.
    Write("Server.txt", "\\\\SRV|LABGROUP|\n\\\\EVIL|\x1b[31m|\n");
    Write("map.txt", "docs|\\\\srv\\docs|2|0|\n");
    EXPECT_EQ(Run({"browse"}), kExitOk) << err_.toStdString();
    EXPECT_EQ(out_, "\\\\EVIL\tserver\t\\x1b[31m\n\\\\SRV\tserver\tLABGROUP\n");
    EXPECT_TRUE(platform_.shares.calls.isEmpty());

    platform_.shares.resources["\\\\srv"] = {{Type::Folder, "\\\\srv\\docs", ""},
                                             {Type::Printer, "\\\\srv\\laser", ""},
                                             {Type::Folder, "\\\\srv\\hidden$", ""}};
    // Slashes stand for backslashes, as in `share add`.
    EXPECT_EQ(Run({"browse", "//srv"}), kExitOk) << err_.toStdString();
    // The docs share is listed through map.txt, and the hidden "$" share is left out.
    EXPECT_EQ(out_, "\\\\srv\\docs\tfolder listed\n\\\\srv\\laser\tprinter\n");

    EXPECT_EQ(Run({"browse", "\\\\srv", "--json"}), kExitOk);
    const QJsonArray rows = QJsonDocument::fromJson(out_.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject(), (QJsonObject{{"name", "\\\\srv\\docs"}, {"type", "folder"}, {"listed", true}}));
    EXPECT_EQ(rows[1].toObject(), (QJsonObject{{"name", "\\\\srv\\laser"}, {"type", "printer"}, {"listed", false}}));
}

TEST_F(ShareBrowseCommandTest, FailuresAndUsage) {
    // The fake redirector fails the next enumeration, so the command exits with kExitFailed and
    // the error names the path.
    platform_.shares.enumerateErrors.push_back(Error::Documented(ShareService::kErrorBadNetPath));
    EXPECT_EQ(Run({"browse", "\\\\gone"}), kExitFailed);
    EXPECT_TRUE(out_.isEmpty());
    EXPECT_TRUE(err_.startsWith("corvinet share: \\\\gone: ")) << err_.toStdString();
    // Two paths are a usage error.
    EXPECT_EQ(Run({"browse", "\\\\a", "\\\\b"}), kExitUsage);
    // Nothing known yet: no rows, and that is no failure.
    EXPECT_EQ(Run({"browse", "\\\\"}), kExitOk);
    // "\\\\" has no server, so there is nothing to print.
    EXPECT_TRUE(out_.isEmpty());
}

}  // namespace
