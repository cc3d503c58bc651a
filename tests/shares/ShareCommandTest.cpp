/*
 * Tests the `corvinet share` command end to end through RunShareCommand, with CORVINET_HOME
 * pointed at a temporary folder and the redirector replaced by ScopedPlatform's fake. map.txt
 * holds one share per line as local|remote|status|kind|, and Server.txt maps upper-case server
 * names to groups. The tests write these files, run subcommands, then check the output, the exit
 * code, the calls the fake recorded and what the files hold afterwards. Run supplies the
 * --password-stdin reader so input can be scripted, while one test swaps the process's real
 * standard input for a pipe. Redirector failures exit with kExitFailed and bad arguments with
 * kExitUsage.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>
#include <string>

#include "ExitCode.h"
#include "ProgramFolder.h"
#include "ScopedPlatform.h"
#include "ShareCommand.h"

namespace {

using Kind = ShareService::Kind;

// `corvinet share` in a program folder of its own, against the fake redirector.
class ShareCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        // Saved before the override and put back in TearDown, so later tests see the environment
        // they started with.
        savedHome_ = qgetenv("CORVINET_HOME");
        qputenv("CORVINET_HOME", home_.path().toUtf8());
    }
    void TearDown() override { qputenv("CORVINET_HOME", savedHome_); }

    // Runs the command; --password-stdin reads `input` (nothing: the input has ended).
    int Run(const QStringList& args, std::optional<QString> input = std::nullopt) {
        out_.clear();
        err_.clear();
        QTextStream o(&out_), e(&err_);
        // The reader lambda counts its calls in reads_, so a test can check that only
        // --password-stdin reads input; returning nullopt stands for input that has ended.
        const int status = RunShareCommand(args, o, e, [&]() -> std::optional<QString> {
            ++reads_;
            return input;
        });
        // QTextStream buffers its writes, so both streams are flushed before out_ and err_ are
        // read.
        o.flush();
        e.flush();
        return status;
    }
    static void Write(const QString& name, const QByteArray& bytes) {
        // ProgramFile resolves the name inside the program folder, which SetUp placed under the
        // temporary home.
        QFile f(ProgramFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray Read(const QString& name) {
        QFile f(ProgramFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir home_;
    QByteArray savedHome_;
    ScopedPlatform platform_;
    QString out_, err_;
    int reads_ = 0;
};

TEST_F(ShareCommandTest, ListsTheSharesAsTheWindowLoadsThem) {
    // In the listing, status 0 reads New, 1 Connected, 2 Disconnected and 3 Failed; kind 0 is a
    // network folder and kind 1 a network printer.
    Write("map.txt", "Docs|\\\\srv\\docs|1|0|\nLaser|\\\\Srv\\laser|0|1|\nEvil|\\\\x\\\x1b[31m|3|0|\n");
    Write("Server.txt", "\\\\SRV|LAB|\n");
    // Music is held by the redirector but is not in map.txt, so it comes last in the list.
    platform_.shares.connections = {{"Music", "\\\\nas\\music", "bob", Kind::Folder}};

    ASSERT_EQ(Run({"list", "--json"}), kExitOk) << err_.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(out_.toUtf8()).array();
    ASSERT_EQ(list.size(), 4);
    // Docs is stored as connected, but the fake holds no connection for it, so it is reported as
    // 2. Its group comes from the \\SRV entry in Server.txt.
    EXPECT_EQ(list[0].toObject(), (QJsonObject{{"local", "Docs"},
                                               {"remote", "\\\\srv\\docs"},
                                               {"status", 2},  // stored connected, no longer held
                                               {"kind", 0},
                                               {"group", "LAB"}}));
    EXPECT_EQ(list[1]["kind"].toInt(), 1);
    // The server lookup ignores case: \\Srv\laser finds the \\SRV entry.
    EXPECT_EQ(list[1]["group"].toString(), "LAB");
    EXPECT_EQ(list[2]["remote"].toString(), "\\\\x\\\x1b[31m");
    EXPECT_EQ(
        list[3].toObject(),
        (QJsonObject{{"local", "Music"}, {"remote", "\\\\nas\\music"}, {"status", 1}, {"kind", 0}, {"group", ""}}));

    ASSERT_EQ(Run({"list"}), kExitOk);
    // The text table escapes the control character in Evil's remote, pads each column to its
    // widest entry plus two spaces, and leaves the group blank when the server is not in
    // Server.txt.
    EXPECT_EQ(out_.toStdString(),
              "Local  Remote        Status        Kind             Group\n"
              "Docs   \\\\srv\\docs    Disconnected  Network folder   LAB\n"
              "Laser  \\\\Srv\\laser   New           Network printer  LAB\n"
              "Evil   \\\\x\\\\x1b[31m  Failed        Network folder\n"
              "Music  \\\\nas\\music   Connected     Network folder\n");
    // Listing changes no file.
    EXPECT_EQ(Read("map.txt"), "Docs|\\\\srv\\docs|1|0|\nLaser|\\\\Srv\\laser|0|1|\nEvil|\\\\x\\\x1b[31m|3|0|\n");

    // A redirector that cannot be asked: the stored list, and the reason.
    platform_.shares.listError = Error::Documented(ShareService::kErrorUnexpectedNetwork);
    ASSERT_EQ(Run({"list", "--json"}), kExitFailed);
    // When the fake cannot list, the command falls back to map.txt and shows Docs with its stored
    // status 1, then exits with kExitFailed and the redirector's text.
    EXPECT_EQ(QJsonDocument::fromJson(out_.toUtf8()).array().at(0)["status"].toInt(), 1);
    EXPECT_EQ(err_.toStdString(), "corvinet share: An unexpected network error occurred.\n");
}

TEST_F(ShareCommandTest, TheConnectPasswordComesFromStandardInputAndGoesOnlyToTheRedirector) {
    const QString password = "c0rrect|horse\tbattery";
    // A remote given with forward slashes is stored with backslashes, and a new share starts at
    // status 0.
    ASSERT_EQ(Run({"add", "Docs", "//srv/docs"}), kExitOk) << err_.toStdString();
    ASSERT_EQ(Run({"add", "Laser", "\\\\srv\\laser", "--printer"}), kExitOk) << err_.toStdString();
    EXPECT_EQ(Read("map.txt"), "Docs|\\\\srv\\docs|0|0|\nLaser|\\\\srv\\laser|0|1|\n");
    // Neither add reads any input.
    EXPECT_EQ(reads_, 0);

    // The local name matches in any letter case, and the password comes through the scripted
    // reader.
    ASSERT_EQ(Run({"connect", "docs", "--user", "alice", "--password-stdin"}, password), kExitOk) << err_.toStdString();
    EXPECT_EQ(out_.toStdString(), "Docs  \\\\srv\\docs  Connected  Network folder\n");
    ASSERT_EQ(Run({"connect", "Laser"}), kExitOk) << err_.toStdString();
    EXPECT_EQ(reads_, 1);
    // Connect without --user passes an empty user, which shows as the trailing space, and an empty
    // password.
    EXPECT_EQ(platform_.shares.calls,
              QStringList({"connect Docs \\\\srv\\docs alice", "connect Laser \\\\srv\\laser "}));
    EXPECT_EQ(platform_.shares.passwords, QStringList({password, ""}));
    EXPECT_EQ(platform_.shares.connections[1].kind, Kind::Printer);
    // Each successful connect writes status 1 back to map.txt.
    EXPECT_EQ(Read("map.txt"), "Docs|\\\\srv\\docs|1|0|\nLaser|\\\\srv\\laser|1|1|\n");

    ASSERT_EQ(Run({"list", "--json"}), kExitOk);
    const QString shown = out_ + err_;
    ASSERT_EQ(Run({"list"}), kExitOk);
    // The password must not appear in any output or in either file.
    for (const QString& text : {shown, out_ + err_, QString(Read("map.txt")), QString(Read("Server.txt"))}) {
        EXPECT_FALSE(text.contains("c0rrect")) << text.toStdString();
    }
}

TEST_F(ShareCommandTest, ThePasswordIsTheFirstLineOfTheProcesssStandardInput) {
    Write("map.txt", "Docs|\\\\srv\\docs|0|0|\n");
    // Standard input is saved here and restored after both runs, because runWithInput points file
    // descriptor 0 at a pipe.
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    // Standard input as a pipe holding `text`, then the command as `corvinet` runs it.
    auto runWithInput = [&](const QByteArray& text) {
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        // The whole text goes into the pipe and the write end is closed, so reading sees the end
        // of input after the text.
        EXPECT_EQ(write(pipeEnds[1], text.constData(), size_t(text.size())), text.size());
        close(pipeEnds[1]);
        dup2(pipeEnds[0], STDIN_FILENO);
        close(pipeEnds[0]);
        // Clears the end-of-file flags that the previous run left on std::cin and on stdio;
        // otherwise the next read would stop at once.
        std::cin.clear();
        clearerr(stdin);
        out_.clear();
        err_.clear();
        QTextStream o(&out_), e(&err_);
        // Without a reader argument, the command reads the process's own standard input.
        return RunShareCommand({"connect", "Docs", "--user", "alice", "--password-stdin"}, o, e);
    };
    // The input that has ended first: what stdio read ahead of one line stays in its buffer.
    const int empty = runWithInput("");
    const int withLines = runWithInput("from a pipe\r\nsecond line\n");
    std::string rest;  // left for whoever reads on
    // Reads what the command left behind; it must be the second line, which shows the command took
    // only the first.
    std::getline(std::cin, rest);
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    std::cin.clear();
    clearerr(stdin);

    EXPECT_EQ(withLines, kExitOk);
    // Input that ends before any line is a usage error.
    EXPECT_EQ(empty, kExitUsage);
    // Only the second run reached the redirector, with the carriage return stripped from its line.
    EXPECT_EQ(platform_.shares.passwords, QStringList({"from a pipe"}));
    EXPECT_EQ(rest, "second line");
}

TEST_F(ShareCommandTest, FailuresOfTheRedirectorExitOneWithItsText) {
    Write("map.txt", "Docs|\\\\srv\\docs|1|0|\n");
    platform_.shares.connections = {{"Docs", "\\\\srv\\docs", "", Kind::Folder}};

    // The queued error answers the next disconnect and refuses it because files are open; map.txt
    // keeps status 1.
    platform_.shares.disconnectErrors = {Error::Documented(ShareService::kErrorOpenFiles)};
    EXPECT_EQ(Run({"disconnect", "Docs"}), kExitFailed);
    EXPECT_EQ(err_.toStdString(), "corvinet share: There are open files on the connection.\n");
    EXPECT_EQ(Read("map.txt"), "Docs|\\\\srv\\docs|1|0|\n");
    // --force succeeds in spite of the open files and stores status 2.
    EXPECT_EQ(Run({"disconnect", "Docs", "--force"}), kExitOk) << err_.toStdString();
    EXPECT_EQ(out_.toStdString(), "Docs  \\\\srv\\docs  Disconnected  Network folder\n");
    EXPECT_EQ(Read("map.txt"), "Docs|\\\\srv\\docs|2|0|\n");
    // Not connected is what was asked for.
    EXPECT_EQ(Run({"disconnect", "Docs"}), kExitOk) << err_.toStdString();

    platform_.shares.connectErrors = {Error::Documented(ShareService::kErrorLogonFailure)};
    // A failed logon writes status 3 to map.txt and prints no row.
    EXPECT_EQ(Run({"connect", "Docs", "--user", "alice", "--password-stdin"}, "wrong"), kExitFailed);
    EXPECT_EQ(err_.toStdString(), "corvinet share: The user name or password is incorrect.\n");
    EXPECT_EQ(out_.toStdString(), "");
    EXPECT_EQ(Read("map.txt"), "Docs|\\\\srv\\docs|3|0|\n");
    // Already in use: shown as connected, still reported.
    platform_.shares.connectErrors = {Error::Documented(ShareService::kErrorAlreadyAssigned)};
    EXPECT_EQ(Run({"connect", "Docs"}), kExitFailed);
    EXPECT_EQ(err_.toStdString(), "corvinet share: The local device name is already in use.\n");
    // The already-assigned error still stores status 1, because the share counts as connected.
    EXPECT_EQ(Read("map.txt"), "Docs|\\\\srv\\docs|1|0|\n");

    EXPECT_EQ(Run({"connect", "Music"}), kExitFailed);
    EXPECT_EQ(err_.toStdString(), "corvinet share: 'Music' is not in the share list\n");
    // Adding a name that differs only in letter case counts as a duplicate.
    EXPECT_EQ(Run({"add", "DOCS", "\\\\srv\\other"}), kExitFailed);
    EXPECT_EQ(err_.toStdString(), "corvinet share: 'DOCS' is already in the share list\n");
}

TEST_F(ShareCommandTest, RemoveDisconnectsForcedThenTakesTheShareOut) {
    Write("map.txt", "Docs|\\\\srv\\docs|1|0|\nMusic|\\\\nas\\music|2|0|\n");
    platform_.shares.connections = {{"Docs", "\\\\srv\\docs", "", Kind::Folder}};
    // Remove asks the fake for a forced disconnect, recorded as "disconnect!", and takes the share
    // out of map.txt even when there was nothing to disconnect.
    ASSERT_EQ(Run({"remove", "docs"}), kExitOk) << err_.toStdString();
    ASSERT_EQ(Run({"remove", "Music"}), kExitOk) << err_.toStdString();  // not connected: removed all the same
    EXPECT_EQ(platform_.shares.calls, QStringList({"disconnect! Docs", "disconnect! Music"}));
    EXPECT_TRUE(platform_.shares.connections.empty());
    EXPECT_EQ(Read("map.txt"), "");
}

TEST_F(ShareCommandTest, TheNetworkFolder) {
    ASSERT_EQ(Run({"folder"}), kExitOk);
    // Plain folder prints the network folder's path and makes no call; only on and off are
    // recorded.
    EXPECT_EQ(out_.toStdString(), "/run/user/1000/corvinet/NETWORK\n");
    ASSERT_EQ(Run({"folder", "off"}), kExitOk);
    EXPECT_FALSE(platform_.shares.networkFolderEnabled);
    ASSERT_EQ(Run({"folder", "on"}), kExitOk);
    EXPECT_TRUE(platform_.shares.networkFolderEnabled);
    EXPECT_EQ(platform_.shares.calls, QStringList({"folder off", "folder on"}));
}

TEST_F(ShareCommandTest, UsageErrorsExitTwoAndTouchNothing) {
    Write("map.txt", "Docs|\\\\srv\\docs|0|0|\n");
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{}, "say what to do"},
        {{"mount"}, "unknown 'mount'"},
        {{"list", "Docs"}, "wrong arguments for 'list'"},
        {{"add", "Docs"}, "wrong arguments for 'add'"},
        {{"connect"}, "wrong arguments for 'connect'"},
        {{"folder", "on", "now"}, "wrong arguments for 'folder'"},
        {{"folder", "maybe"}, "folder takes on or off, not 'maybe'"},
        {{"add", "Do|cs", "\\\\srv\\docs"}, "cannot hold"},
        {{"add", "Docs2", "\\\\srv\\do\ncs"}, "cannot hold"},
        {{"add", "", "\\\\srv\\docs"}, "cannot be empty"},
        {{"list", "--printer"}, "--printer does not go with 'list'"},
        {{"disconnect", "Docs", "--user", "bob"}, "--user does not go with 'disconnect'"},
        {{"remove", "Docs", "--force"}, "--force does not go with 'remove'"},
        {{"connect", "Docs", "--password-stdin"}, "--password-stdin goes with --user"},
        {{"connect", "Docs", "--user", "bob", "--password-stdin"}, "found no line"},
        {{"list", "--bogus"}, "Unknown option 'bogus'"},
    };
    for (const auto& c : cases) {
        // Run passes no input, so the --password-stdin case meets the end of input and reports
        // that it found no line.
        EXPECT_EQ(Run(c.args), kExitUsage) << c.args.join(' ').toStdString();
        EXPECT_TRUE(err_.startsWith("corvinet share: ")) << err_.toStdString();
        EXPECT_TRUE(err_.contains(c.says)) << err_.toStdString();
        // Each usage error repeats the usage text after its message.
        EXPECT_TRUE(err_.contains("usage: corvinet share list")) << err_.toStdString();
    }
    // Arguments are checked before anything runs: no call reaches the fake, map.txt is unchanged
    // and Server.txt is never created.
    EXPECT_EQ(platform_.shares.calls, QStringList());
    EXPECT_EQ(Read("map.txt"), "Docs|\\\\srv\\docs|0|0|\n");
    EXPECT_FALSE(QFile::exists(ProgramFile("Server.txt")));
}

}  // namespace
