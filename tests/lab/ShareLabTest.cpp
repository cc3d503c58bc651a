#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <map>

#include "LabEnvironment.h"
#include "LinuxShareService.h"
#include "RedirProtocol.h"
#include "ScopedPlatform.h"
#include "ServerGroupCache.h"
#include "ShareConnections.h"
#include "ShareLabFixture.h"
#include "ShareList.h"

namespace {

using Kind = ShareService::Kind;

// Alice connects her folder through the daemon; then the connections' file calls write a
// file that smbclient reads on the server, read one that smbclient wrote, and change the
// folder as a file manager would.
TEST_F(ShareLab, TheRightUserConnectsAndFilesGoBothWays) {
    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    ASSERT_FALSE(service_.Connect("Hidden", "\\\\LABSMB1\\hidden$\\", "LABGROUP\\alice", kAlicePassword, Kind::Folder));
    ASSERT_FALSE(service_.Connect("Public", "\\\\labsmb1\\public", "", "", Kind::Folder)) << "as a guest";
    ASSERT_FALSE(service_.Connect("Printer", "\\\\labsmb1\\print", "", "", Kind::Printer));
    ASSERT_FALSE(service_.Connect("Data", "\\\\203.0.113.75\\data", "alice", kAlicePassword, Kind::Folder));
    const std::vector<ShareService::Connection> list = Listed();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].local, "Alice");
    EXPECT_EQ(list[0].remote, "\\\\labsmb1\\alice");
    EXPECT_EQ(list[0].user, "alice");
    EXPECT_EQ(list[0].kind, Kind::Folder);
    EXPECT_EQ(list[1].user, "LABGROUP\\alice");
    EXPECT_EQ(list[2].user, "");
    EXPECT_EQ(list[3].kind, Kind::Printer);
    EXPECT_EQ(service_.Connect("alice", "\\\\labsmb1\\public", "", "", Kind::Folder),
              Error::Documented(ShareService::kErrorAlreadyAssigned))
        << "local names are compared without regard to case";
    for (const char* local : {"ALICE", "Hidden", "Public", "Printer", "Data"}) {
        EXPECT_FALSE(service_.Disconnect(local, false)) << local;
    }
    EXPECT_EQ(service_.Disconnect("Alice", false), Error::Documented(ShareService::kErrorNotConnected));
    EXPECT_TRUE(Listed().empty());

    // The file calls, in this process.
    ShareConnections shares;
    ASSERT_FALSE(shares.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    const std::string name = "/Notes ü #1%.txt";  // characters a URL would read otherwise
    const QByteArray text = "written through corvinet-redir's connection\n";
    uint64_t handle = 0;
    ASSERT_EQ(shares.Create("Alice", name, O_WRONLY | O_TRUNC, 0644, handle), 0);
    ASSERT_EQ(shares.Write("Alice", handle, text.constData(), size_t(text.size()), 0), text.size());
    ASSERT_EQ(shares.Close("Alice", handle), 0);
    QTemporaryDir local;
    const QString fetched = local.filePath("fetched.txt");
    bool ok = false;
    const QByteArray output = Smbclient("//labsmb1/alice", "get \"Notes ü #1%.txt\" \"" + fetched + "\"", &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    QFile file(fetched);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);

    const QString put = local.filePath("put.txt");
    QFile source(put);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    const QByteArray big(300000, 'x');  // more than one SMB read
    source.write(big);
    source.close();
    ASSERT_TRUE((Smbclient("//labsmb1/alice", "put \"" + put + "\" big.bin", &ok), ok));
    struct stat info {};
    ASSERT_EQ(shares.Stat("Alice", "/big.bin", info), 0);
    EXPECT_EQ(info.st_size, big.size());
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(shares.Open("Alice", "/big.bin", O_RDONLY, handle), 0);
    QByteArray read(big.size() + 10, '\0');
    EXPECT_EQ(shares.Read("Alice", handle, read.data(), size_t(read.size()), 0), big.size());
    EXPECT_EQ(read.left(big.size()), big);
    EXPECT_EQ(shares.Read("Alice", handle, read.data(), 10, big.size() - 4), 4) << "up to the end of the file";
    EXPECT_EQ(shares.Close("Alice", handle), 0);

    EXPECT_EQ(shares.MakeFolder("Alice", "/sub", 0755), 0);
    EXPECT_EQ(shares.Rename("Alice", "/big.bin", "/sub/moved.bin"), 0);
    EXPECT_EQ(shares.Truncate("Alice", "/sub/moved.bin", 10), 0);
    std::map<std::string, off_t> names;
    EXPECT_EQ(shares.List("Alice", "/sub", [&](const std::string& n, const struct stat& s) { names[n] = s.st_size; }),
              0);
    EXPECT_EQ(names, (std::map<std::string, off_t>{{"moved.bin", 10}}));
    EXPECT_EQ(shares.RemoveFolder("Alice", "/sub"), -ENOTEMPTY);
    EXPECT_EQ(shares.Remove("Alice", "/sub/moved.bin"), 0);
    EXPECT_EQ(shares.RemoveFolder("Alice", "/sub"), 0);
    EXPECT_EQ(shares.Stat("Alice", "/sub", info), -ENOENT);
    const QByteArray listing = Smbclient("//labsmb1/alice", "ls", &ok);
    EXPECT_TRUE(ok && listing.contains("Notes ü #1%.txt") && !listing.contains("sub")) << listing.toStdString();

    // The guest's folder is read-only.
    ASSERT_FALSE(shares.Connect("Public", "\\\\labsmb1\\public", "", "", Kind::Folder));
    ASSERT_EQ(shares.Open("Public", "/readme.txt", O_RDONLY, handle), 0);
    char welcome[64] = {};
    EXPECT_EQ(shares.Read("Public", handle, welcome, sizeof welcome, 0), 19);
    EXPECT_STREQ(welcome, "Welcome to LABSMB1\n");
    EXPECT_EQ(shares.Close("Public", handle), 0);
    EXPECT_EQ(shares.Create("Public", "/new.txt", O_WRONLY, 0644, handle), -EACCES);
}

// Each failure of a connect carries its documented code, takes no longer than the
// timeouts allow, and leaves nothing connected and nothing in the NETWORK folder.
TEST_F(ShareLab, FailedConnectsCarryTheirCodesAndLeaveNothingConnected) {
    const struct {
        const char* remote;
        const char* user;
        QString password;
        Kind kind;
        uint32_t code;
    } cases[] = {
        {"\\\\labsmb1\\alice", "alice", "wrong", Kind::Folder, ShareService::kErrorLogonFailure},
        {"\\\\labsmb1\\alice", "alice", "", Kind::Folder, ShareService::kErrorLogonFailure},
        {"\\\\labsmb1\\public", "mallory", "guess", Kind::Folder, ShareService::kErrorLogonFailure},
        {"\\\\labsmb1\\nosuchshare", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetName},
        {"\\\\labsmb1\\bob", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorAccessDenied},
        {"\\\\labsmb1\\print", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadDeviceType},
        {"\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Printer, ShareService::kErrorBadDeviceType},
        {"\\\\nosuchserver\\alice", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetPath},
        {"\\\\203.0.113.79\\alice", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetPath},
        {"\\\\labsmb1", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetName},
        {"\\\\alice@labsmb1\\alice", "alice", kAlicePassword, Kind::Folder, ShareService::kErrorBadNetName},
    };
    // The NETWORK folder is on: nothing shows there either.
    ASSERT_FALSE(service_.SetNetworkFolderEnabled(true));
    const auto shown = [this] {
        return QDir(service_.NetworkFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    for (const auto& c : cases) {
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(service_.Connect("Share", c.remote, c.user, c.password, c.kind), Error::Documented(c.code))
            << c.remote << " as " << c.user;
        EXPECT_LT(took.elapsed(), LinuxShareService::kNetworkAnswerMs) << c.remote;
        EXPECT_TRUE(Listed().empty()) << c.remote;
        EXPECT_TRUE(shown().isEmpty()) << c.remote;
    }
    EXPECT_EQ(service_.Connect("a/b", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder),
              Error::Documented(ShareService::kErrorBadDevice));
    // Bob's own password opens his folder: the refusal above was the share's, not the login's.
    EXPECT_FALSE(service_.Connect("Share", "\\\\labsmb1\\bob", "bob", kBobPassword, Kind::Folder));
    EXPECT_EQ(shown(), QStringList{"Share"});
}

// A file open on a connection keeps a plain disconnect from ending it (2401); a forced one
// ends it, and the file's handle is dead from then on.
TEST_F(ShareLab, DisconnectWhileAFileIsOpenNeedsForce) {
    ShareConnections shares;
    ASSERT_FALSE(shares.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    uint64_t handle = 0;
    ASSERT_EQ(shares.Create("Alice", "/open.txt", O_WRONLY | O_TRUNC, 0644, handle), 0);
    ASSERT_EQ(shares.Write("Alice", handle, "open", 4, 0), 4);
    EXPECT_EQ(shares.Disconnect("Alice", false), Error::Documented(ShareService::kErrorOpenFiles));
    ASSERT_EQ(shares.List().size(), 1u);
    EXPECT_EQ(shares.Write("Alice", handle, "!", 1, 4), 1) << "the file stays usable";
    EXPECT_FALSE(shares.Disconnect("Alice", true));
    EXPECT_TRUE(shares.List().empty());
    EXPECT_LT(shares.Write("Alice", handle, "x", 1, 5), 0);
    // The forced disconnect closed the file, so what was written reached the server.
    bool ok = false;
    QTemporaryDir local;
    Smbclient("//labsmb1/alice", "get open.txt \"" + local.filePath("open.txt") + "\"", &ok);
    QFile file(local.filePath("open.txt"));
    ASSERT_TRUE(ok && file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "open!");
}

// The daemon keeps no secret on disk, so one that ended (killed, or stopped at logout)
// comes back empty: the next call starts a new daemon, which lists nothing, and the share
// list shows its stored connections as disconnected until they are connected again.
TEST_F(ShareLab, ADaemonStartedAgainHoldsNothingAndConnectsAgain) {
    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    const pid_t first = DaemonPid();
    ASSERT_GT(first, 0);
    for (const int signal : {SIGKILL, SIGTERM}) {
        StopDaemon(signal);
        EXPECT_TRUE(Listed().empty()) << "after signal " << signal;
        EXPECT_NE(DaemonPid(), first);
        EXPECT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
        EXPECT_EQ(Listed().size(), 1u);
    }
}

enum class Mount { None, Live, Dead };

// What is mounted at `path`: a FUSE mount whose daemon died answers ENOTCONN.
Mount MountAt(const QString& path) {
    struct stat folder {};
    struct stat parent {};
    if (stat(QFile::encodeName(path).constData(), &folder) != 0) {
        return errno == ENOTCONN ? Mount::Dead : Mount::None;
    }
    const bool mounted =
        stat(QFile::encodeName(path + "/..").constData(), &parent) == 0 && folder.st_dev != parent.st_dev;
    return mounted ? Mount::Live : Mount::None;
}

// With its switch on, the daemon serves the connected folder shares in the NETWORK folder:
// a file written there reaches the server and one the server holds reads back there, a
// file just closed there is no open file to a disconnect but one held open keeps a plain
// disconnect out, and a daemon that was killed leaves a dead mount that its successor
// replaces.
TEST_F(ShareLab, TheNetworkFolderShowsTheConnectedFolders) {
    const QString network = service_.NetworkFolder();
    EXPECT_EQ(network, home_.filePath("runtime") + "/corvinet/NETWORK");
    EXPECT_FALSE(service_.NetworkFolderEnabled());
    ASSERT_FALSE(service_.SetNetworkFolderEnabled(true));
    EXPECT_TRUE(service_.NetworkFolderEnabled());
    ASSERT_EQ(MountAt(network), Mount::Live);
    EXPECT_TRUE(ReadAll(home_.filePath("config/gtk-3.0/bookmarks")).contains("NETWORK"))
        << "offered in the file managers";

    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    ASSERT_FALSE(service_.Connect("Printer", "\\\\labsmb1\\print", "", "", Kind::Printer));
    EXPECT_EQ(QDir(network).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Alice"});
    QFile written(network + "/Alice/through the folder.txt");
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("via FUSE\n");
    written.close();
    bool ok = false;
    QTemporaryDir local;
    Smbclient("//labsmb1/alice", "get \"through the folder.txt\" \"" + local.filePath("got.txt") + "\"", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadAll(local.filePath("got.txt")), "via FUSE\n");

    QByteArray big(3000000, '\0');  // many of the kernel's reads
    for (qsizetype i = 0; i < big.size(); ++i) {
        big[i] = char('a' + (i * 7 + i / 4099) % 26);
    }
    QFile source(local.filePath("put.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(big);
    source.close();
    const QByteArray output = Smbclient("//labsmb1/alice", "put \"" + source.fileName() + "\" put.bin", &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    // The sizes come with the listing (the kernel keeps them), as a file manager shows them.
    std::map<QString, qint64> sizes;
    for (const QFileInfo& file : QDir(network + "/Alice").entryInfoList(QDir::Files)) {
        sizes[file.fileName()] = file.size();
    }
    EXPECT_EQ(sizes["through the folder.txt"], 9);
    EXPECT_EQ(sizes["put.bin"], big.size());
    EXPECT_TRUE(ReadAll(network + "/Alice/put.bin") == big) << "read back through the folder";
    EXPECT_FALSE(service_.Disconnect("Alice", false)) << "a file closed a moment ago is no open file";
    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));

    const int held = open(QFile::encodeName(network + "/Alice/through the folder.txt").constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    EXPECT_EQ(service_.Disconnect("Alice", false), Error::Documented(ShareService::kErrorOpenFiles));
    EXPECT_EQ(Listed().size(), 2u);
    EXPECT_FALSE(service_.Disconnect("Alice", true));
    char byte;
    EXPECT_LT(read(held, &byte, 1), 0) << "the forced disconnect closed the file";
    close(held);
    EXPECT_TRUE(QDir(network).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    StopDaemon(SIGKILL);
    EXPECT_EQ(MountAt(network), Mount::Dead) << "a killed daemon leaves its mount behind";
    EXPECT_TRUE(Listed().empty());
    ASSERT_EQ(MountAt(network), Mount::Live) << "the new daemon mounts the folder again";
    EXPECT_TRUE(QDir(network).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "with nothing connected";

    ASSERT_FALSE(service_.SetNetworkFolderEnabled(false));
    EXPECT_FALSE(service_.NetworkFolderEnabled());
    EXPECT_EQ(MountAt(network), Mount::None);
    EXPECT_FALSE(ReadAll(home_.filePath("config/gtk-3.0/bookmarks")).contains("NETWORK"));
}

// One share of a list to be: local name, UNC name, kind.
struct Listing {
    const char* local;
    const char* remote;
    Kind kind;
};

ShareList ListOf(std::initializer_list<Listing> shares) {
    ShareList list;
    for (const Listing& s : shares) {
        ShareEntry entry;
        EXPECT_TRUE(entry.SetLocalName(s.local) && entry.SetRemoteName(s.remote));
        entry.SetKind(s.kind);
        list.Append(entry);
    }
    return list;
}

// Each entry's status in the program folder's list, loaded as the window and the command
// load it at start (LoadShares against the daemon), then saved as they save it.
std::map<QString, int> LoadedStatuses() {
    ShareList list;
    ServerGroupCache cache;
    EXPECT_FALSE(list.LoadShares(cache));
    std::map<QString, int> statuses;
    for (const ShareEntry& e : list.Entries()) {
        statuses[e.LocalName()] = e.GetStatus();
    }
    EXPECT_FALSE(list.SaveShares(cache));
    return statuses;
}

// The share list outlives the daemon. Loaded while the daemon runs it shows what the
// daemon holds, a connection made elsewhere included; loaded after the daemon was killed
// and started again it shows its stored connected entries as disconnected, until one is
// connected again. Failed and disconnected entries keep their statuses throughout.
TEST_F(ShareLab, AListLoadedAfterTheDaemonRestartedShowsWhatTheNewOneHolds) {
    using S = ShareEntry::Status;
    {
        ShareList list = ListOf({{"Alice", "\\\\labsmb1\\alice", Kind::Folder},
                                 {"Public", "\\\\labsmb1\\public", Kind::Folder},
                                 {"Printer", "\\\\labsmb1\\print", Kind::Printer},
                                 {"Data", "\\\\labsmb2\\data", Kind::Folder},
                                 {"Wrong", "\\\\labsmb1\\bob", Kind::Folder}});
        ASSERT_FALSE(list.Connect(0, "alice", kAlicePassword, Kind::Folder));
        ASSERT_FALSE(list.Connect(1, "", "", Kind::Folder));
        ASSERT_FALSE(list.Connect(2, "", "", Kind::Printer));
        ASSERT_FALSE(list.Connect(3, "alice", kAlicePassword, Kind::Folder));
        ASSERT_FALSE(list.Disconnect(3, false));
        ASSERT_EQ(list.Connect(4, "bob", "not bob's", Kind::Folder),
                  Error::Documented(ShareService::kErrorLogonFailure));
        ASSERT_FALSE(list.Save());
    }
    // Made by another program, not through the list: adopted into it.
    ASSERT_FALSE(service_.Connect("Hidden", "\\\\labsmb1\\hidden$", "alice", kAlicePassword, Kind::Folder));
    EXPECT_EQ(LoadedStatuses(), (std::map<QString, int>{{"Alice", S::StatusConnected},
                                                        {"Public", S::StatusConnected},
                                                        {"Printer", S::StatusConnected},
                                                        {"Data", S::StatusDisconnected},
                                                        {"Wrong", S::StatusFailed},
                                                        {"Hidden", S::StatusConnected}}));

    const pid_t first = DaemonPid();
    StopDaemon(SIGKILL);
    EXPECT_EQ(LoadedStatuses(), (std::map<QString, int>{{"Alice", S::StatusDisconnected},
                                                        {"Public", S::StatusDisconnected},
                                                        {"Printer", S::StatusDisconnected},
                                                        {"Data", S::StatusDisconnected},
                                                        {"Wrong", S::StatusFailed},
                                                        {"Hidden", S::StatusDisconnected}}));
    EXPECT_NE(DaemonPid(), first) << "the load started a new daemon";

    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    ASSERT_FALSE(service_.Connect("Printer", "\\\\labsmb1\\print", "", "", Kind::Printer));
    EXPECT_EQ(LoadedStatuses(), (std::map<QString, int>{{"Alice", S::StatusConnected},
                                                        {"Public", S::StatusDisconnected},
                                                        {"Printer", S::StatusConnected},
                                                        {"Data", S::StatusDisconnected},
                                                        {"Wrong", S::StatusFailed},
                                                        {"Hidden", S::StatusDisconnected}}));
}

// What `corvinet share list --json` printed, one line per entry: local, remote, status,
// kind and group.
QStringList CommandListing(const QByteArray& json) {
    QStringList lines;
    for (const QJsonValue& value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = value.toObject();
        lines.append(QString("%1 %2 %3 %4 %5")
                         .arg(o["local"].toString(), o["remote"].toString())
                         .arg(o["status"].toInt(-1))
                         .arg(o["kind"].toInt(-1))
                         .arg(o["group"].toString()));
    }
    return lines;
}

// The window and the command read one list from one daemon: `corvinet share list --json`,
// run as its own process beside a list loaded as the window loads it, gives the same
// entries in the same order with the same statuses, kinds and groups, and asks the
// running daemon instead of starting another.
TEST_F(ShareLab, TheWindowsListAndTheCommandsListAgree) {
    {
        ShareList list = ListOf({{"Alice", "\\\\labsmb1\\alice", Kind::Folder},
                                 {"Printer", "\\\\labsmb1\\print", Kind::Printer},
                                 {"Wrong", "\\\\labsmb1\\bob", Kind::Folder},
                                 {"Data", "\\\\labsmb2\\data", Kind::Folder},
                                 {"Later", "\\\\labsmb2\\later", Kind::Folder}});
        ASSERT_FALSE(list.Connect(0, "alice", kAlicePassword, Kind::Folder));
        ASSERT_FALSE(list.Connect(1, "", "", Kind::Printer));
        ASSERT_EQ(list.Connect(2, "bob", "not bob's", Kind::Folder),
                  Error::Documented(ShareService::kErrorLogonFailure));
        list.Entry(3).SetStatus(ShareEntry::StatusConnected);  // stored so, not held
        ServerGroupCache cache;
        ASSERT_TRUE(cache.Set("\\\\LABSMB1", "LABGROUP"));
        ASSERT_TRUE(cache.Set("\\\\LABSMB2", "OTHERGROUP"));
        ASSERT_FALSE(list.SaveShares(cache));
    }
    ASSERT_FALSE(service_.Connect("Hidden", "\\\\labsmb1\\hidden$", "alice", kAlicePassword, Kind::Folder));
    const pid_t daemon = DaemonPid();
    ASSERT_GT(daemon, 0);

    ShareList window;
    ServerGroupCache groups;
    ASSERT_FALSE(window.LoadShares(groups));
    QStringList shown;
    for (const ShareEntry& e : window.Entries()) {
        shown.append(QString("%1 %2 %3 %4 %5")
                         .arg(e.LocalName(), e.RemoteName())
                         .arg(int(e.GetStatus()))
                         .arg(int(e.GetKind()))
                         .arg(groups.Group(ServerGroupCache::ServerKey(e.RemoteName()))));
    }
    EXPECT_EQ(shown,
              (QStringList{"Alice \\\\labsmb1\\alice 1 0 LABGROUP", "Printer \\\\labsmb1\\print 1 1 LABGROUP",
                           "Wrong \\\\labsmb1\\bob 3 0 LABGROUP", "Data \\\\labsmb2\\data 2 0 OTHERGROUP",
                           "Later \\\\labsmb2\\later 0 0 OTHERGROUP", "Hidden \\\\labsmb1\\hidden$ 1 0 LABGROUP"}));

    QProcess command;
    command.start(CORVINET_PROGRAM, {"share", "list", "--json"});
    ASSERT_TRUE(command.waitForFinished(30000));
    const QByteArray errors = command.readAllStandardError();
    EXPECT_EQ(command.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(command.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(CommandListing(command.readAllStandardOutput()), shown) << errors.toStdString();
    EXPECT_EQ(DaemonPid(), daemon);
}

// The shares of a server, hidden ones and the printer included, each by its UNC name.
TEST_F(ShareLab, EnumerateListsTheSharesOfAServer) {
    std::vector<ShareService::Resource> resources;
    ASSERT_FALSE(service_.Enumerate("\\\\labsmb1", resources));
    std::map<QString, ShareService::Resource::Type> types;
    for (const ShareService::Resource& r : resources) {
        types[r.name] = r.type;
    }
    using Type = ShareService::Resource::Type;
    EXPECT_EQ(types, (std::map<QString, Type>{{"\\\\labsmb1\\alice", Type::Folder},
                                              {"\\\\labsmb1\\public", Type::Folder},
                                              {"\\\\labsmb1\\bob", Type::Folder},
                                              {"\\\\labsmb1\\hidden$", Type::Folder},
                                              {"\\\\labsmb1\\print", Type::Printer},
                                              {"\\\\labsmb1\\aliceprint", Type::Printer},
                                              {"\\\\labsmb1\\IPC$", Type::Other}}));
    EXPECT_EQ(service_.Enumerate("\\\\203.0.113.79", resources), Error::Documented(ShareService::kErrorBadNetPath));
    EXPECT_TRUE(resources.empty());
}

// A printer that only alice may use takes a job through her connection, as her (the job's
// file is hers); bob's connection to it is refused the job, a folder is no printer and a
// name with no connection is not connected.
TEST_F(ShareLab, PrintGoesThroughThePrinterConnectionAsItsUser) {
    const QString jobs = lab_.File("shares/smb1/alicejobs");
    ASSERT_TRUE(QDir(jobs).exists()) << "the lab has no aliceprint share";
    ASSERT_FALSE(service_.Connect("AlicePrinter", "\\\\labsmb1\\aliceprint", "alice", kAlicePassword, Kind::Printer));
    QByteArray job = "%!PS-Adobe-3.0\n% corvinet lab job\n";
    for (int i = 0; i < 200000; ++i) {
        job += char(i % 251);  // bytes of every value, more than one write's worth
    }
    ASSERT_FALSE(service_.Print("AlicePrinter", job));
    std::map<QString, QByteArray> files = FilesOnceThere(jobs, 1);
    ASSERT_EQ(files.size(), 1u) << "the job never reached the print command";
    EXPECT_TRUE(files.begin()->second == job) << "the job arrived as " << files.begin()->second.size() << " bytes";
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(jobs + "/" + files.begin()->first).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 64001u) << "printed as alice";

    ASSERT_FALSE(service_.Connect("BobPrinter", "\\\\labsmb1\\aliceprint", "bob", kBobPassword, Kind::Printer));
    const Error refused = service_.Print("BobPrinter", "bob's job");
    EXPECT_EQ(refused.domain(), Error::Domain::System) << "the server's errno";
    EXPECT_TRUE(refused) << "bob may not print here";

    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    EXPECT_EQ(service_.Print("Alice", "x"), Error::Documented(ShareService::kErrorBadDeviceType));
    EXPECT_EQ(service_.Print("Nowhere", "x"), Error::Documented(ShareService::kErrorNotConnected));
    ASSERT_FALSE(service_.Disconnect("AlicePrinter", false));
    EXPECT_EQ(service_.Print("AlicePrinter", "x"), Error::Documented(ShareService::kErrorNotConnected));
    EXPECT_EQ(FilesOnceThere(jobs, 1).size(), 1u) << "no other job arrived";
}

// The client settings are the daemon's from its next start: Restart ends the daemon and
// its connections, the new one connects again, and the server saw the new client name and
// the domain of a user who named none (its login log names both).
TEST_F(ShareLab, RestartAppliesTheClientSettings) {
    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    const pid_t first = DaemonPid();
    ASSERT_GT(first, 0);
    // A standalone server takes its own name as the domain of its users.
    ASSERT_FALSE(service_.SetClientSettings({"CORVI-LAB7", "LABSMB1", "labsmb1", false}));
    ASSERT_FALSE(service_.Restart());
    EXPECT_EQ(DaemonPid(), 0) << "the old daemon is gone and no new one started yet";

    EXPECT_TRUE(Listed().empty()) << "the connections ended with the daemon";
    EXPECT_NE(DaemonPid(), first);
    ASSERT_FALSE(service_.Connect("Alice", "\\\\labsmb1\\alice", "alice", kAlicePassword, Kind::Folder));
    ASSERT_EQ(Listed().size(), 1u);

    bool seen = false;
    QByteArray logins;  // what the log holds, for the failure's message
    for (int i = 0; i < 100 && !seen; ++i) {
        if (i > 0) {
            QThread::msleep(50);
        }
        logins.clear();
        // smbd writes its log to its standard output, which the lab keeps in smb1.log.
        for (const QByteArray& line : ReadAll(lab_.File("smb1.log")).split('\n')) {
            if (line.contains("workstation [")) {
                logins += line + "\n";
                seen = seen || (line.contains("user [LABSMB1]\\[alice]") && line.contains("workstation [CORVI-LAB7]"));
            }
        }
    }
    EXPECT_TRUE(seen) << "no login of LABSMB1\\alice from workstation CORVI-LAB7 in smbd's log; its logins:\n"
                      << logins.toStdString();
}

}  // namespace
