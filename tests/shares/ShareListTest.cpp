/*
 * Checks how ShareList turns the redirector's answers into entry statuses. It uses the share
 * service of ScopedPlatform, which records each call as text, keeps passwords apart and returns
 * queued errors one per call. Connect and Disconnect return the redirector's error while setting
 * the status that error implies. LoadShares merges the redirector's connections into the stored
 * list, and SaveShares writes both the list and the server cache. Cases that need an empty record
 * make their own ScopedPlatform inside the loop.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "PrintError.h"
#include "ScopedPlatform.h"
#include "ServerGroupCache.h"
#include "ShareList.h"

namespace {

using Kind = ShareService::Kind;

// A share list against the fake redirector.
class ShareListTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A list of one entry in `status`; `redirector` holds its connection when it is
    // connected.
    ShareList OneEntry(ShareEntry::Status status, FakeShareService& redirector) {
        ShareList list(Path("map.txt"));
        ShareEntry e;
        EXPECT_TRUE(e.SetLocalName("Docs"));
        EXPECT_TRUE(e.SetRemoteName("\\\\srv\\docs"));
        e.SetStatus(status);
        list.Append(e);
        // Only a connected entry gets a matching connection, which Disconnect and GetUser then
        // find.
        if (status == ShareEntry::StatusConnected) {
            redirector.connections.push_back({"Docs", "\\\\srv\\docs", "", Kind::Folder});
        }
        return list;
    }

    QTemporaryDir dir_;
    ScopedPlatform platform_;
};

// Success, kErrorAlreadyAssigned and kErrorDeviceRemembered mark the entry connected, and any
// other error marks it failed. Starting from StatusNew or StatusFailed makes no difference, and
// the requested kind is stored in every case.
TEST_F(ShareListTest, ConnectSetsTheStatusByTheRedirectorsAnswer) {
    const struct {
        uint32_t error;  // 0: none
        ShareEntry::Status status;
    } cases[] = {
        {0, ShareEntry::StatusConnected},
        {ShareService::kErrorAlreadyAssigned, ShareEntry::StatusConnected},
        {ShareService::kErrorDeviceRemembered, ShareEntry::StatusConnected},
        {ShareService::kErrorBadNetPath, ShareEntry::StatusFailed},
        {ShareService::kErrorLogonFailure, ShareEntry::StatusFailed},
    };
    for (const auto& c : cases) {
        for (const ShareEntry::Status before : {ShareEntry::StatusNew, ShareEntry::StatusFailed}) {
            ScopedPlatform platform;
            ShareList list = OneEntry(before, platform.shares);
            const Error given = c.error ? Error::Documented(c.error) : Error();
            if (given) {
                platform.shares.connectErrors.push_back(given);
            }
            // The error is returned even where the entry shows as connected.
            EXPECT_EQ(list.Connect(0, "alice", "pw", Kind::Printer), given) << c.error;
            EXPECT_EQ(list.Entries()[0].GetStatus(), c.status) << c.error;
            EXPECT_EQ(list.Entries()[0].GetKind(), Kind::Printer) << c.error;
            // Each Connect makes one connect call, with the user in the call text and the password
            // kept only in the passwords list.
            EXPECT_EQ(platform.shares.calls, QStringList({"connect Docs \\\\srv\\docs alice"}));
            EXPECT_EQ(platform.shares.passwords, QStringList({"pw"}));
        }
    }
}

// Only a successful disconnect, forced or not, or the 2250 answer marks the entry disconnected,
// and every answer is returned unchanged. The 2401 and 59 answers leave it connected, the 59
// answer even when forced. A forced call is recorded with '!'.
TEST_F(ShareListTest, DisconnectSetsTheStatusByTheRedirectorsAnswer) {
    const struct {
        const char* what;
        std::vector<Error> errors;  // the redirector's answers, one per call
        bool force;
        Error result;
        ShareEntry::Status status;
    } cases[] = {
        {"done", {}, false, Error(), ShareEntry::StatusDisconnected},
        {"files open: nothing changes",
         {Error::Documented(2401)},
         false,
         Error::Documented(2401),
         ShareEntry::StatusConnected},
        {"forced", {}, true, Error(), ShareEntry::StatusDisconnected},
        {"not connected", {Error::Documented(2250)}, false, Error::Documented(2250), ShareEntry::StatusDisconnected},
        {"another error: nothing changes",
         {Error::Documented(59)},
         true,
         Error::Documented(59),
         ShareEntry::StatusConnected},
    };
    for (const auto& c : cases) {
        ScopedPlatform platform;
        ShareList list = OneEntry(ShareEntry::StatusConnected, platform.shares);
        platform.shares.disconnectErrors.assign(c.errors.begin(), c.errors.end());
        EXPECT_EQ(list.Disconnect(0, c.force), c.result) << c.what;
        EXPECT_EQ(list.Entries()[0].GetStatus(), c.status) << c.what;
        EXPECT_EQ(platform.shares.calls, QStringList(c.force ? "disconnect! Docs" : "disconnect Docs")) << c.what;
    }

    // Files open, the user says yes: the same call again, forced.
    ShareList list = OneEntry(ShareEntry::StatusConnected, platform_.shares);
    platform_.shares.disconnectErrors = {Error::Documented(ShareService::kErrorOpenFiles)};
    ASSERT_EQ(list.Disconnect(0, false), Error::Documented(ShareService::kErrorOpenFiles));
    EXPECT_EQ(list.Disconnect(0, true), Error());
    EXPECT_EQ(list.Entries()[0].GetStatus(), ShareEntry::StatusDisconnected);
    EXPECT_EQ(platform_.shares.calls, QStringList({"disconnect Docs", "disconnect! Docs"}));
    EXPECT_TRUE(platform_.shares.connections.empty());
}

// Lookups compare whole names without regard to case. 'DOCS' matches both 'Docs' and 'docs', and
// the first, index 0, is returned, while a prefix such as 'Doc' finds nothing. GetUser finds the
// redirector's connection by local name in the same way, and gives an empty string when there is
// none or listing fails.
TEST_F(ShareListTest, LookupsIgnoreLetterCase) {
    ShareList list = OneEntry(ShareEntry::StatusConnected, platform_.shares);
    ShareEntry second;
    ASSERT_TRUE(second.SetLocalName("docs"));
    ASSERT_TRUE(second.SetRemoteName("\\\\SRV\\Music"));
    list.Append(second);
    EXPECT_EQ(list.FindByLocal("DOCS"), 0u);
    EXPECT_EQ(list.FindByRemote("\\\\srv\\music"), 1u);
    EXPECT_EQ(list.FindByLocal("Doc"), std::nullopt);
    EXPECT_EQ(list.FindByRemote("\\\\srv"), std::nullopt);

    platform_.shares.connections = {{"DOCS", "\\\\srv\\docs", "alice", Kind::Folder}};
    EXPECT_EQ(list.GetUser(0), "alice");
    platform_.shares.connections.clear();
    EXPECT_EQ(list.GetUser(0), "");
    platform_.shares.connections = {{"Docs", "\\\\srv\\docs", "alice", Kind::Folder}};
    platform_.shares.listError = Error::Documented(ShareService::kErrorUnexpectedNetwork);
    EXPECT_EQ(list.GetUser(0), "");
}

// LoadShares reads both files, then matches connections to entries by local and remote name,
// ignoring case. A stored 1 with no connection becomes 2, a connected 3 becomes 1, and 5 is kept.
// An unmatched connection is appended as 1 with its kind. A connection whose local name matches
// but whose remote name differs counts as unmatched, and one whose name holds '|' is dropped.
// Matched entries keep their stored spelling.
TEST_F(ShareListTest, LoadSharesAdoptsTheRedirectorsConnections) {
    Write("Server.txt", "\\\\SRV|LAB|\n\\\\HELD|FILE|\n");
    Write("map.txt",
          "Held|\\\\srv\\held|1|0|\n"
          "Gone|\\\\srv\\gone|1|0|\n"
          "Failed|\\\\srv\\failed|3|0|\n"
          "Away|\\\\srv\\away|5|0|\n");
    platform_.shares.connections = {
        {"held", "\\\\SRV\\HELD", "", Kind::Folder},
        {"Failed", "\\\\srv\\failed", "", Kind::Folder},
        {"New", "\\\\srv\\laser", "bob", Kind::Printer},
        {"Held", "\\\\srv\\other", "", Kind::Folder},  // the same local name, another share
        {"Bad|name", "\\\\srv\\x", "", Kind::Folder},
    };
    ShareList list(Path("map.txt"));
    ServerGroupCache cache(Path("Server.txt"));
    ASSERT_TRUE(cache.Set("\\\\HELD", "KEPT"));
    ASSERT_EQ(list.LoadShares(cache), Error());

    QStringList lines;
    for (const ShareEntry& e : list.Entries()) {
        lines.append(e.ToLine());
    }
    EXPECT_EQ(lines, QStringList({
                         "Held|\\\\srv\\held|1|0|\n",
                         "Gone|\\\\srv\\gone|2|0|\n",
                         "Failed|\\\\srv\\failed|1|0|\n",
                         "Away|\\\\srv\\away|5|0|\n",
                         "New|\\\\srv\\laser|1|1|\n",
                         "Held|\\\\srv\\other|1|0|\n",
                     }));
    // The cache keeps the group it already held for HELD over the file's, and adds SRV from the
    // file.
    EXPECT_EQ(cache.Groups(), (std::map<QString, QString>{{"\\\\SRV", "LAB"}, {"\\\\HELD", "KEPT"}}));

    // A redirector that cannot tell leaves the stored statuses.
    platform_.shares.listError = Error::Documented(ShareService::kErrorUnexpectedNetwork);
    ASSERT_EQ(list.LoadShares(cache), Error::Documented(ShareService::kErrorUnexpectedNetwork));
    ASSERT_EQ(list.Entries().size(), 4u);
    EXPECT_EQ(list.Entries()[1].GetStatus(), ShareEntry::StatusConnected);
    EXPECT_EQ(list.Entries()[2].GetStatus(), ShareEntry::StatusFailed);
}

TEST_F(ShareListTest, SaveSharesWritesBothFiles) {
    ShareList list = OneEntry(ShareEntry::StatusConnected, platform_.shares);
    ServerGroupCache cache(Path("Server.txt"));
    ASSERT_TRUE(cache.Set("\\\\SRV", "LAB"));
    // The entry stays 1 after reloading because the redirector still holds the connection OneEntry
    // added; its group is found through the server key of its remote name.
    ASSERT_EQ(list.SaveShares(cache), Error());

    ShareList list2(Path("map.txt"));
    ServerGroupCache cache2(Path("Server.txt"));
    ASSERT_EQ(list2.LoadShares(cache2), Error());
    ASSERT_EQ(list2.Entries().size(), 1u);
    EXPECT_EQ(list2.Entries()[0].ToLine(), "Docs|\\\\srv\\docs|1|0|\n");
    EXPECT_EQ(cache2.Group(ServerGroupCache::ServerKey(list2.Entries()[0].RemoteName())), "LAB");
}

}  // namespace
