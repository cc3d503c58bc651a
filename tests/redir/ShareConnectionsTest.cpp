#include "ShareConnections.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "ConnectStages.h"

namespace {

using Entry = SmbSession::Entry;
using Kind = ShareService::Kind;

// What a scripted server answers, and what the sessions were asked.
struct Script {
    int serverError = 0;  // of the share list (a negative errno), else `shares`
    std::vector<Entry> shares = {{Entry::FileShare, "files", "Files"},
                                 {Entry::PrinterShare, "laser", ""},
                                 {Entry::IpcShare, "IPC$", "IPC Service"}};
    int rootError = 0;              // of the share's root
    int printError = 0;             // of a print job
    std::vector<std::string> jobs;  // what reached a printer
    std::vector<std::string> calls;
    std::vector<SmbSession::Login> logins;
    int sessionsAlive = 0;
};

// libsmbclient's stand-in: answers from the script and records every URL it is given.
class ScriptedSession : public SmbSession {
  public:
    explicit ScriptedSession(Script& script) : s_(script) { ++s_.sessionsAlive; }
    ~ScriptedSession() override { --s_.sessionsAlive; }

    int ListEntries(const std::string& url, std::vector<Entry>& entries) override {
        s_.calls.push_back("list " + url);
        entries = s_.shares;
        return s_.serverError;
    }
    int ListFiles(const std::string& url,
                  const std::function<void(const std::string&, const struct stat&)>& each) override {
        s_.calls.push_back("files " + url);
        each("a.txt", {});
        return 0;
    }
    int Stat(const std::string& url, struct stat& info) override {
        s_.calls.push_back("stat " + url);
        info = {};
        return url.ends_with("/files/") ? s_.rootError : 0;
    }
    int Open(const std::string& url, int flags, mode_t, uint64_t& file) override {
        s_.calls.push_back(std::string((flags & O_CREAT) != 0 ? "create " : "open ") + url);
        file = ++next_;
        open_.insert(file);
        return 0;
    }
    int Read(uint64_t file, char*, size_t size, off_t) override { return open_.count(file) ? int(size) : -EBADF; }
    int Write(uint64_t file, const char*, size_t size, off_t) override {
        return open_.count(file) ? int(size) : -EBADF;
    }
    int Close(uint64_t file) override {
        s_.calls.push_back("close " + std::to_string(file));
        return open_.erase(file) ? 0 : -EBADF;
    }
    int Truncate(const std::string& url, off_t) override { return Record("truncate " + url); }
    int MakeFolder(const std::string& url, mode_t) override { return Record("mkdir " + url); }
    int RemoveFolder(const std::string& url) override { return Record("rmdir " + url); }
    int Remove(const std::string& url) override { return Record("unlink " + url); }
    int Rename(const std::string& from, const std::string& to) override { return Record("rename " + from + " " + to); }
    int Print(const std::string& url, const char* data, size_t size) override {
        s_.calls.push_back("print " + url);
        if (s_.printError == 0) {
            s_.jobs.emplace_back(data, size);
        }
        return s_.printError;
    }

  private:
    int Record(const std::string& call) {
        s_.calls.push_back(call);
        return 0;
    }

    Script& s_;
    std::set<uint64_t> open_;
    uint64_t next_ = 0;
};

class ShareConnectionsTest : public ::testing::Test {
  protected:
    ShareConnections connections_{[this](const SmbSession::Login& login) {
        script_.logins.push_back(login);
        return std::make_unique<ScriptedSession>(script_);
    }};
    Script script_;
};

// The stage that failed decides the code: libsmbclient's EACCES is a refused login while
// the server's list fails, a refused share once the list came; its ENOENT an unknown
// server, then a missing share.
TEST_F(ShareConnectionsTest, TheFailingStagePicksTheDocumentedCode) {
    const struct {
        const char* name;
        int serverError;
        int rootError;
        const char* share;
        Kind kind;
        uint32_t code;  // 0: connected
    } cases[] = {
        {"connected", 0, 0, "files", Kind::Folder, 0},
        {"share names compare without case", 0, 0, "FILES", Kind::Folder, 0},
        {"a printer", 0, 0, "laser", Kind::Printer, 0},
        {"name not found", -ENOENT, 0, "files", Kind::Folder, 53},
        {"no route", -EHOSTUNREACH, 0, "files", Kind::Folder, 53},
        {"no answer", -ETIMEDOUT, 0, "files", Kind::Folder, 53},
        {"no SMB there", -ECONNREFUSED, 0, "files", Kind::Folder, 53},
        {"login refused", -EACCES, 0, "files", Kind::Folder, 1326},
        {"login refused too", -EPERM, 0, "files", Kind::Folder, 1326},
        {"share missing", 0, 0, "nosuch", Kind::Folder, 67},
        {"printer asked as folder", 0, 0, "laser", Kind::Folder, 66},
        {"folder asked as printer", 0, 0, "files", Kind::Printer, 66},
        {"IPC$ as folder", 0, 0, "IPC$", Kind::Folder, 66},
        {"root refused", 0, -EACCES, "files", Kind::Folder, 5},
        {"root gone", 0, -ENOENT, "files", Kind::Folder, 67},
        {"root not a folder", 0, -ENOTDIR, "files", Kind::Folder, 66},
        {"server cut the session", 0, -ECONNRESET, "files", Kind::Folder, 53},
        {"something else at the root", 0, -EIO, "files", Kind::Folder, 59},
        // A server whose list is not to be had for another reason is still tried.
        {"no list, root fine", -EINVAL, 0, "files", Kind::Folder, 0},
        {"no list, root refused", -EINVAL, -EACCES, "files", Kind::Folder, 5},
        {"no list, root missing", -ENOSYS, -ENOENT, "files", Kind::Folder, 67},
    };
    for (const auto& c : cases) {
        script_.serverError = c.serverError;
        script_.rootError = c.rootError;
        const Error error = connections_.Connect("S", QString("\\\\srv\\") + c.share, "u", "p", c.kind);
        EXPECT_EQ(error, c.code == 0 ? Error() : Error::Documented(c.code)) << c.name;
        EXPECT_EQ(connections_.List().size(), c.code == 0 ? 1u : 0u) << c.name;
        if (c.code == 0) {
            EXPECT_FALSE(connections_.Disconnect("S", false)) << c.name;
        }
        EXPECT_EQ(script_.sessionsAlive, 0) << c.name << ": a failed connect keeps no session";
    }
}

// Names are checked before any session is made.
TEST_F(ShareConnectionsTest, BadNamesAreRefusedWithoutTouchingTheNetwork) {
    const struct {
        QString local;
        QString remote;
        uint32_t code;
    } cases[] = {
        {"", "\\\\srv\\files", 1200},
        {".", "\\\\srv\\files", 1200},
        {"..", "\\\\srv\\files", 1200},
        {"a/b", "\\\\srv\\files", 1200},
        {"tab\there", "\\\\srv\\files", 1200},
        {QString(256, 'x'), "\\\\srv\\files", 1200},
        {QString(128, QChar(0x00FC)), "\\\\srv\\files", 1200},  // 256 bytes in UTF-8
        {"S", "", 67},
        {"S", "srv\\files", 67},
        {"S", "\\srv\\files", 67},
        {"S", "//srv/files", 67},
        {"S", "smb://srv/files", 67},
        {"S", "\\\\srv", 67},
        {"S", "\\\\srv\\", 67},
        {"S", "\\\\\\files", 67},
        {"S", "\\\\srv\\files\\sub", 67},
        {"S", "\\\\srv\\fi/les", 67},
        {"S", "\\\\srv\\files\\\\", 67},
        {"S", "\\\\user@srv\\files", 67},
        {"S", "\\\\srv:445\\files", 67},
        {"S", "\\\\srv/x\\files", 67},
        {"S", "\\\\srv?x\\files", 67},
        {"S", "\\\\srv#x\\files", 67},
        {"S", "\\\\srv%41\\files", 67},
        {"S", "\\\\srv\\fi\nles", 67},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connections_.Connect(c.local, c.remote, "", "", Kind::Folder), Error::Documented(c.code))
            << c.local.toStdString() << " " << c.remote.toStdString();
    }
    EXPECT_TRUE(script_.logins.empty());
    EXPECT_TRUE(connections_.List().empty());
    // The longest local name and a trailing backslash are fine.
    EXPECT_FALSE(connections_.Connect(QString(255, 'x'), "\\\\srv\\files\\", "", "", Kind::Folder));
}

// Names become URLs whose every special character is percent-encoded, so a share or file
// name can never reach another server, share or folder.
TEST_F(ShareConnectionsTest, UrlsCarryEveryNameEncoded) {
    script_.shares = {{Entry::FileShare, "my share #1", ""}};
    ASSERT_FALSE(connections_.Connect("S", QString::fromUtf8("\\\\s\xC3\xBC\\my share #1"), "", "", Kind::Folder));
    EXPECT_EQ(script_.calls,
              (std::vector<std::string>{"list smb://s%C3%BC/", "stat smb://s%C3%BC/my%20share%20%231/"}));
    script_.calls.clear();
    struct stat info {};
    EXPECT_EQ(connections_.Stat("s", "/dir/a?b#c%d e\xC3\xBC", info), 0);
    EXPECT_EQ(script_.calls,
              (std::vector<std::string>{"stat smb://s%C3%BC/my%20share%20%231/dir/a%3Fb%23c%25d%20e%C3%BC"}));
    for (const char* bad : {"", "relative", "/../other", "/dir/../../x", "/./x", "/dir/.."}) {
        EXPECT_EQ(connections_.Stat("S", bad, info), -EINVAL) << bad;
        EXPECT_EQ(connections_.Rename("S", "/ok", bad), -EINVAL) << bad;
    }
    EXPECT_EQ(connections_.Stat("S", "/..hidden/x..y", info), 0) << "dots inside names are names";
}

TEST_F(ShareConnectionsTest, TheUserNamesItsWorkgroupAndAGivenUserIsKept) {
    ASSERT_FALSE(connections_.Connect("A", "\\\\srv\\files", "LAB\\alice", "pw", Kind::Folder));
    ASSERT_FALSE(connections_.Connect("B", "\\\\srv\\files", "bob", QString::fromUtf8("p\xC3\xA4ss\nw"), Kind::Folder));
    ASSERT_FALSE(connections_.Connect("C", "\\\\srv\\laser", "", "", Kind::Printer));
    ASSERT_EQ(script_.logins.size(), 3u);
    EXPECT_EQ(script_.logins[0].workgroup, "LAB");
    EXPECT_EQ(script_.logins[0].user, "alice");
    EXPECT_EQ(script_.logins[1].workgroup, "");
    EXPECT_EQ(script_.logins[1].password, "p\xC3\xA4ss\nw");
    EXPECT_EQ(script_.logins[2].user, "");
    const std::vector<ShareService::Connection> list = connections_.List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].user, "LAB\\alice");
    EXPECT_EQ(list[2].kind, Kind::Printer);
    EXPECT_EQ(connections_.FolderNames(), (std::vector<QString>{"A", "B"})) << "printers have no folder";
    struct stat info {};
    EXPECT_EQ(connections_.Stat("C", "/", info), -ENOENT);
}

// A login that names no workgroup gets the client settings' domain; one that names its
// own keeps it.
TEST_F(ShareConnectionsTest, TheDomainIsTheWorkgroupOfLoginsThatNameNone) {
    connections_.SetDomain("CORP");
    ASSERT_FALSE(connections_.Connect("A", "\\\\srv\\files", "bob", "pw", Kind::Folder));
    ASSERT_FALSE(connections_.Connect("B", "\\\\srv\\files", "LAB\\alice", "pw", Kind::Folder));
    ASSERT_FALSE(connections_.Connect("C", "\\\\srv\\laser", "", "", Kind::Printer));
    ASSERT_EQ(script_.logins.size(), 3u);
    EXPECT_EQ(script_.logins[0].workgroup, "CORP");
    EXPECT_EQ(script_.logins[1].workgroup, "LAB");
    EXPECT_EQ(script_.logins[2].workgroup, "CORP");
    EXPECT_EQ(connections_.List()[0].user, "bob") << "the list shows the user as given";
}

// A job goes to the printer share's own URL over its connection's session; a folder, an
// unknown name or a connection that went get their codes and send nothing; the server's
// errno comes back as it is.
TEST_F(ShareConnectionsTest, PrintSendsTheJobThroughThePrinterConnection) {
    ASSERT_FALSE(connections_.Connect("Laser", "\\\\srv\\laser", "alice", "pw", Kind::Printer));
    ASSERT_FALSE(connections_.Connect("Files", "\\\\srv\\files", "alice", "pw", Kind::Folder));
    script_.calls.clear();
    const char raw[] = "%!PS\0\xff job";
    const QByteArray job(raw, sizeof raw - 1);
    EXPECT_FALSE(connections_.Print("LASER", job));
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"print smb://srv/laser"}));
    ASSERT_EQ(script_.jobs.size(), 1u);
    EXPECT_EQ(script_.jobs[0], job.toStdString());
    EXPECT_EQ(script_.logins.size(), 2u) << "no session of its own";

    EXPECT_EQ(connections_.Print("Files", job), Error::Documented(ShareService::kErrorBadDeviceType));
    EXPECT_EQ(connections_.Print("Nothing", job), Error::Documented(ShareService::kErrorNotConnected));
    script_.printError = -EACCES;
    EXPECT_EQ(connections_.Print("Laser", job), Error::System(EACCES));
    script_.printError = 0;
    ASSERT_FALSE(connections_.Disconnect("Laser", false));
    EXPECT_EQ(connections_.Print("Laser", job), Error::Documented(ShareService::kErrorNotConnected));
    EXPECT_EQ(script_.jobs.size(), 1u);
}

TEST_F(ShareConnectionsTest, ALocalNameHoldsOneConnectionWhateverItsCase) {
    ASSERT_FALSE(connections_.Connect("Share", "\\\\srv\\files", "", "", Kind::Folder));
    EXPECT_EQ(connections_.Connect("SHARE", "\\\\srv\\laser", "", "", Kind::Printer), Error::Documented(85));
    EXPECT_EQ(connections_.Connect("share", "\\\\srv\\files", "", "", Kind::Folder), Error::Documented(85));
    EXPECT_EQ(script_.sessionsAlive, 1);
    EXPECT_FALSE(connections_.Disconnect("sHaRe", false));
    EXPECT_EQ(connections_.Disconnect("Share", false), Error::Documented(2250));
    EXPECT_EQ(connections_.Disconnect("Other", true), Error::Documented(2250));
    EXPECT_EQ(script_.sessionsAlive, 0);
}

// Open files keep a plain disconnect out (2401); a forced one closes them and ends the
// session; handles of the old connection never reach a new one of the same name.
TEST_F(ShareConnectionsTest, OpenFilesNeedAForcedDisconnect) {
    ASSERT_FALSE(connections_.Connect("S", "\\\\srv\\files", "u", "p", Kind::Folder));
    uint64_t first = 0;
    uint64_t second = 0;
    ASSERT_EQ(connections_.Open("S", "/a.txt", O_RDONLY, first), 0);
    ASSERT_EQ(connections_.Create("S", "/b.txt", O_WRONLY, 0644, second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(connections_.Close("S", first), 0);
    EXPECT_EQ(connections_.Close("S", first), -EBADF);
    EXPECT_EQ(connections_.Disconnect("S", false), Error::Documented(2401));
    EXPECT_EQ(connections_.List().size(), 1u);
    char buffer[4];
    EXPECT_EQ(connections_.Read("S", second, buffer, sizeof buffer, 0), 4);
    script_.calls.clear();
    EXPECT_FALSE(connections_.Disconnect("S", true));
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"close 2"}));
    EXPECT_EQ(script_.sessionsAlive, 0);

    ASSERT_FALSE(connections_.Connect("S", "\\\\srv\\files", "u", "p", Kind::Folder));
    uint64_t third = 0;
    ASSERT_EQ(connections_.Open("S", "/a.txt", O_RDONLY, third), 0);
    EXPECT_NE(third, second);
    EXPECT_EQ(connections_.Write("S", second, buffer, 1, 0), -EBADF) << "a handle of the connection that went";
    EXPECT_EQ(connections_.Close("S", second), -EBADF);
    EXPECT_EQ(connections_.Read("S", third, buffer, 1, 0), 1);
}

// The NETWORK folder closes a file on its share when the kernel releases it, a moment after
// the program's close returned: a plain disconnect in between waits for that close rather
// than say files are open; a forced disconnect meanwhile ends the wait at once, and the
// plain one then finds nothing to disconnect. The wait is long here, so that only those
// events can end it.
TEST_F(ShareConnectionsTest, APlainDisconnectWaitsForFilesBeingReleased) {
    ShareConnections connections(
        [this](const SmbSession::Login&) { return std::make_unique<ScriptedSession>(script_); },
        std::chrono::minutes(2));
    ASSERT_FALSE(connections.Connect("S", "\\\\srv\\files", "u", "p", Kind::Folder));
    uint64_t handle = 0;
    ASSERT_EQ(connections.Open("S", "/a.txt", O_RDONLY, handle), 0);
    std::promise<void> disconnecting;
    std::thread release([&, started = disconnecting.get_future()] {
        started.wait();
        // The close comes after the disconnect took its first look, as a release does; either
        // order must end in a disconnect.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(connections.Close("S", handle), 0);
    });
    disconnecting.set_value();
    EXPECT_FALSE(connections.Disconnect("S", false));
    release.join();
    EXPECT_TRUE(connections.List().empty());
    EXPECT_EQ(script_.sessionsAlive, 0);

    ASSERT_FALSE(connections.Connect("S", "\\\\srv\\files", "u", "p", Kind::Folder));
    ASSERT_EQ(connections.Open("S", "/a.txt", O_RDONLY, handle), 0);
    std::promise<Error> plain;
    std::future<Error> plainAnswer = plain.get_future();
    std::thread waiting([&] { plain.set_value(connections.Disconnect("S", false)); });
    EXPECT_EQ(plainAnswer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "the plain disconnect waits while the file is open";
    EXPECT_FALSE(connections.Disconnect("S", true));
    EXPECT_EQ(plainAnswer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    waiting.join();
    EXPECT_EQ(plainAnswer.get(), Error::Documented(ShareService::kErrorNotConnected));
    EXPECT_EQ(connections.Close("S", handle), -EBADF);
    EXPECT_EQ(script_.sessionsAlive, 0);
}

TEST_F(ShareConnectionsTest, EnumerateNamesEveryEntryByItsUncName) {
    script_.shares = {{Entry::FileShare, "files", "Files"},
                      {Entry::PrinterShare, "laser", "Laser"},
                      {Entry::IpcShare, "IPC$", "IPC"},
                      {Entry::Dir, ".", ""}};
    std::vector<ShareService::Resource> resources;
    ASSERT_FALSE(connections_.Enumerate("\\\\srv", resources));
    using Type = ShareService::Resource::Type;
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].type, Type::Folder);
    EXPECT_EQ(resources[0].name, "\\\\srv\\files");
    EXPECT_EQ(resources[0].comment, "Files");
    EXPECT_EQ(resources[1].type, Type::Printer);
    EXPECT_EQ(resources[2].type, Type::Other);

    script_.shares = {{Entry::Workgroup, "LABGROUP", "LABSMB1"}, {Entry::Server, "LABSMB1", "Lab"}};
    ASSERT_FALSE(connections_.Enumerate("", resources));
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].type, Type::Workgroup);
    EXPECT_EQ(resources[0].name, "LABGROUP");
    EXPECT_EQ(resources[1].type, Type::Server);
    EXPECT_EQ(resources[1].name, "\\\\LABSMB1");
    ASSERT_FALSE(connections_.Enumerate("LABGROUP", resources));
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"list smb://srv/", "list smb://", "list smb://LABGROUP/"}));

    for (const char* bad : {"\\\\", "\\\\srv\\files", "\\\\a@b", "GROUP/x", "\\srv"}) {
        EXPECT_EQ(connections_.Enumerate(bad, resources), Error::Documented(67)) << bad;
    }
    script_.serverError = -ETIMEDOUT;
    EXPECT_EQ(connections_.Enumerate("\\\\srv", resources), Error::Documented(53));
    EXPECT_TRUE(resources.empty());
    EXPECT_TRUE(std::all_of(script_.logins.begin(), script_.logins.end(), [](const SmbSession::Login& l) {
        return l.user.empty() && l.password.empty();
    })) << "enumeration uses the session's own credentials";
}

}  // namespace

namespace {

// A share set aside while its server is away comes back with the login it had, on a
// connect that gives none, even after a try while the server was still away; a user's
// Disconnect of the name forgets the login.
TEST_F(ShareConnectionsTest, ASetAsideShareReconnectsWithItsOwnLogin) {
    ASSERT_FALSE(connections_.Connect("Docs", "\\\\srv\\files", "alice", "secret", Kind::Folder));
    ASSERT_FALSE(connections_.SetAside("Docs"));
    EXPECT_TRUE(connections_.List().empty());
    EXPECT_TRUE(connections_.FolderNames().empty());
    EXPECT_EQ(script_.sessionsAlive, 0) << "the dead server's session is gone";

    // The server is still away: the try fails, the login stays aside.
    script_.serverError = -ETIMEDOUT;
    EXPECT_EQ(connections_.Connect("Docs", "\\\\srv\\files", "", "", Kind::Folder),
              Error::Documented(ShareService::kErrorBadNetPath));
    // Another local name takes nothing from it.
    script_.serverError = 0;
    ASSERT_FALSE(connections_.Connect("Docs2", "\\\\srv\\files", "", "", Kind::Folder));
    ASSERT_FALSE(connections_.Disconnect("Docs2", true));
    ASSERT_FALSE(connections_.Connect("DOCS", "\\\\SRV\\files", "", "", Kind::Folder));
    ASSERT_EQ(script_.logins.size(), 4u);
    for (const size_t i : {1u, 3u}) {
        EXPECT_EQ(script_.logins[i].user, "alice") << i;
        EXPECT_EQ(script_.logins[i].password, "secret") << i;
    }
    EXPECT_EQ(script_.logins[2].user, "");
    const std::vector<ShareService::Connection> held = connections_.List();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].user, "alice");

    // Set aside again, then ended by the user: a later connect without a login is a guest's.
    ASSERT_FALSE(connections_.SetAside("Docs"));
    EXPECT_EQ(connections_.Disconnect("Docs", false), Error::Documented(ShareService::kErrorNotConnected));
    ASSERT_FALSE(connections_.Connect("Docs", "\\\\srv\\files", "", "", Kind::Folder));
    EXPECT_EQ(script_.logins.back().user, "");
    EXPECT_EQ(script_.logins.back().password, "");
    EXPECT_EQ(connections_.SetAside("Nowhere"), Error::Documented(ShareService::kErrorNotConnected));
}

}  // namespace
