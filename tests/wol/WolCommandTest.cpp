/*
 * Tests the `wol` command by running RunWolCommand with argument lists and checking its exit
 * status and captured output. It also counts the magic packets that reach a loopback UdpListener.
 * CORVINET_HOME points at a temporary folder, so WOL.txt and Corvinet.ini live there. SetUp writes
 * a three-entry list and keeps its bytes, so that every test can confirm waking never rewrites the
 * list. Retry and delay values come from the settings file unless options override them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <thread>

#include "ExitCode.h"
#include "IntSetting.h"
#include "ProgramFolder.h"
#include "ReferencePacket.h"
#include "RegistryValues.h"
#include "ScopedPlatform.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "UdpListener.h"
#include "WolCommand.h"
#include "WolList.h"
#include "WolSettings.h"

namespace {

// `corvinet wol` on a list in the program folder whose computers all live on loopback.
class WolCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(listener_.IsOpen());
        ASSERT_TRUE(home_.isValid());
        // The old value is kept so that TearDown can restore it for whatever runs after this test.
        savedHome_ = qgetenv("CORVINET_HOME");
        qputenv("CORVINET_HOME", home_.path().toUtf8());
        WolList list;
        const int port = listener_.Port();
        list.AddOrUpdate("Desk", "00-1B-21-3A-4C-5D", "127.0.0.1", "", port, 0, false);
        list.AddOrUpdate("Lab Server", "00:1b:21:3a:4c:5e", "localhost", "", port, 0, false);
        list.AddOrUpdate("", "00-1B-21-3A-4C-5F", "127.0.0.1", "255.0.0.0", 9, 1, false);
        ASSERT_EQ(list.Save(), Error());
        listText_ = ReadList();
    }
    void TearDown() override { qputenv("CORVINET_HOME", savedHome_); }

    int Run(const QStringList& args) {
        out_.clear();
        err_.clear();
        QTextStream o(&out_), e(&err_);
        // Both streams are flushed before returning, so out_ and err_ hold all the text.
        const int status = RunWolCommand(args, o, e);
        o.flush();
        e.flush();
        return status;
    }
    static QByteArray ReadList() {
        QFile f(ProgramFile("WOL.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // How many magic packets for each last MAC byte arrived.
    std::map<int, int> Received() {
        std::map<int, int> count;
        for (const auto& d : listener_.Collect(150)) {
            EXPECT_EQ(d.bytes.size(), 102);
            // Byte 11 is the last MAC byte of the first copy, after six 0xFF bytes. For example,
            // Desk's 00-1B-21-3A-4C-5D gives 0x5D.
            ++count[uchar(d.bytes.at(11))];
        }
        return count;
    }

    // A program folder of its own, so that cases running side by side never share a list.
    QTemporaryDir home_;
    QByteArray savedHome_;
    ScopedPlatform platform_;
    UdpListener listener_;
    QString out_, err_;
    QByteArray listText_;
};

TEST_F(WolCommandTest, ListsTheEntries) {
    // The four lines are the header, Desk, Lab Server and the unnamed entry, in list order.
    ASSERT_EQ(Run({}), kExitOk) << err_.toStdString();
    const QStringList lines = out_.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("Desk ")) << lines[1].toStdString();
    EXPECT_EQ(lines[0], "Name               IP Address  MAC Address        Mask       Port   Send option");
    EXPECT_EQ(lines[3], "00-1B-21-3A-4C-5F  127.0.0.1   00-1B-21-3A-4C-5F  255.0.0.0  9      Local network");

    // JSON keeps each MAC as stored and gives the option both as a number and as text.
    ASSERT_EQ(Run({"--json"}), kExitOk);
    const QJsonArray list = QJsonDocument::fromJson(out_.toUtf8()).array();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1]["name"].toString(), "Lab Server");
    EXPECT_EQ(list[1]["mac"].toString(), "00:1b:21:3a:4c:5e");
    EXPECT_EQ(list[2]["option"].toInt(), 1);
    EXPECT_EQ(list[2]["sendOption"].toString(), "Local network");

    // A list file that is missing counts as an empty list, not as an error.
    QFile::remove(ProgramFile("WOL.txt"));
    ASSERT_EQ(Run({}), kExitOk);
    EXPECT_EQ(out_, "The Wake on LAN list is empty.\n");
}

TEST_F(WolCommandTest, WakesEntriesByNameOrMacWithTheSettingsRetries) {
    // "desk" matches Desk regardless of case. A dash-separated MAC matches Lab Server's stored
    // colon form. With no settings file, each entry gets 3 packets, and the output echoes the
    // stored name and MAC.
    ASSERT_EQ(Run({"desk", "00-1b-21-3a-4c-5e"}), kExitOk) << err_.toStdString();
    EXPECT_EQ(Received(), (std::map<int, int>{{0x5D, 3}, {0x5E, 3}}));
    EXPECT_EQ(out_, QString("Desk (00-1B-21-3A-4C-5D) -> 127.0.0.1:%1: 3 of 3 packets sent\n"
                            "Lab Server (00:1b:21:3a:4c:5e) -> localhost:%1: 3 of 3 packets sent\n")
                        .arg(listener_.Port()));

    // The page's settings, as the settings file holds them; out-of-range values are cut.
    SettingsStore store;
    // The stored retry of 1000 is cut to 30 when the command reads it, and the delay 0 keeps the
    // test fast.
    IntSetting(WolSettings::WoLRetry.Section(), WolSettings::WoLRetry.Key(), 3, &store).Set(1000);
    IntSetting(WolSettings::WoLDelay.Section(), WolSettings::WoLDelay.Key(), 100, &store).Set(0);
    ASSERT_TRUE(store.Save(ProgramFile("Corvinet.ini")));
    store.Clear();
    // Desk named twice and once by its MAC is still woken once: 30 packets, not 90.
    ASSERT_EQ(Run({"Desk", "Desk", "00-1B-21-3A-4C-5D"}), kExitOk);
    EXPECT_EQ(Received(), (std::map<int, int>{{0x5D, 30}}));  // each computer once, at most 30 times
    // Command-line options take precedence over the file's retry and delay.
    ASSERT_EQ(Run({"--retry", "1", "--delay", "0", "Lab Server"}), kExitOk);
    EXPECT_EQ(Received(), (std::map<int, int>{{0x5E, 1}}));
    EXPECT_EQ(ReadList(), listText_);
}

TEST_F(WolCommandTest, WakesOneComputerWithoutTouchingTheList) {
    // This wakes a computer that is not in the list. Twelve digits with no separators are accepted
    // as a MAC.
    ASSERT_EQ(Run({"--mac", "001B213A4C60", "--host", "127.0.0.1", "--port", QString::number(listener_.Port()),
                   "--retry", "2", "--delay", "0"}),
              kExitOk)
        << err_.toStdString();
    const auto got = listener_.Collect(150);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, ReferencePacket({0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x60}));
    EXPECT_EQ(ReadList(), listText_);

    // Through loopback's broadcast address; nobody listens there, but the send succeeds.
    ASSERT_EQ(Run({"--mac", "00-1B-21-3A-4C-60", "--host", "127.0.0.1", "--mask", "255.0.0.0", "--retry", "1",
                   "--delay", "0"}),
              kExitOk);
    // With --mask, the destination becomes the directed broadcast of host and mask. With no
    // --port, the output shows port 4.
    EXPECT_EQ(out_, "127.0.0.1 (00-1B-21-3A-4C-60) -> 127.255.255.255:4: 1 of 1 packets sent\n");
}

// The command only reads the settings file: while its packets go out (minutes, with many
// retries and long delays), a running program must still be able to save its settings.
TEST_F(WolCommandTest, ARunningProgramCanSaveItsSettingsWhilePacketsGoOut) {
    const QString path = ProgramFile("Corvinet.ini");
    {
        SettingsStore before;
        IntSetting(WolSettings::WoLRetry.Section(), WolSettings::WoLRetry.Key(), 3, &before).Set(2);
        ASSERT_TRUE(before.Save(path));
    }
    // The run goes in its own thread because it blocks through the 3000 ms wait after its single
    // packet.
    std::thread wol([&] { Run({"--retry", "1", "--delay", "3000", "Desk"}); });
    // The packet is out; the command now waits three seconds for its delay to pass.
    EXPECT_EQ(listener_.Collect(1000).size(), 1u);
    SettingsStore program;
    EXPECT_TRUE(program.Load(path));
    IntSetting(WolSettings::WoLRetry.Section(), WolSettings::WoLRetry.Key(), 3, &program).Set(5);
    // Saving must succeed even though the command, which read this same file, is still running.
    EXPECT_TRUE(program.Save(path));
    wol.join();
    // out_ is read only after join, once the command's thread has finished writing it.
    EXPECT_EQ(out_, QString("Desk (00-1B-21-3A-4C-5D) -> 127.0.0.1:%1: 1 of 1 packets sent\n").arg(listener_.Port()));
}

// An installation with settings-file keys of its own: the command reads the page's retries
// from the file written with them.
TEST_F(WolCommandTest, ReadsTheSettingsFileWithTheKeysTheRegistryNames) {
    // These four registry values name the keys the settings file is written with. ReadSettingsKeys
    // reads them back for the store below.
    for (const char* value :
         {"Settings Key Name", "Settings Key Password", "Settings File Key Name", "Settings File Key Password"}) {
        platform_.registry.WriteString(Registry::Root::LocalMachine, kSettingsRegistryKey, value,
                                       QString("site ") + value);
    }
    SettingsStore site(ReadSettingsKeys());
    IntSetting(WolSettings::WoLRetry.Section(), WolSettings::WoLRetry.Key(), 3, &site).Set(2);
    IntSetting(WolSettings::WoLDelay.Section(), WolSettings::WoLDelay.Key(), 100, &site).Set(0);
    ASSERT_TRUE(site.Save(ProgramFile("Corvinet.ini")));
    site.Clear();
    ASSERT_EQ(Run({"Desk"}), kExitOk) << err_.toStdString();
    // Two packets rather than the default 3 show that the command read the file with these keys.
    EXPECT_EQ(Received(), (std::map<int, int>{{0x5D, 2}}));
}

TEST_F(WolCommandTest, FailuresAndUsageErrors) {
    struct Case {
        QStringList args;
        int status;
    } cases[] = {
        {{"Nobody"}, kExitFailed},
        {{"Desk", "Nobody"}, kExitFailed},  // nothing is sent when any name is unknown
        {{"--retry", "0", "Desk"}, kExitFailed},
        {{"--mac", "00-1B-21-3A-4C-60", "--host", "127.0.0.1", "--port", "0", "--delay", "0"}, kExitFailed},
        {{"--retry", "31", "Desk"}, kExitUsage},
        {{"--delay", "3001", "Desk"}, kExitUsage},
        {{"--delay", "-1", "Desk"}, kExitUsage},
        {{"--port", "65536", "--mac", "m", "--host", "h"}, kExitUsage},
        {{"--mac", "00-1B-21-3A-4C-60"}, kExitUsage},
        // Shapes that the packet would read as another card's MAC.
        {{"--mac", "0011.2233.4455", "--host", "127.0.0.1"}, kExitUsage},
        {{"--mac", "00-1B-21-3A-4C", "--host", "127.0.0.1"}, kExitUsage},
        {{"--mac", "00-1B-21-3A-4C-60 ", "--host", "127.0.0.1"}, kExitUsage},
        {{"--host", "127.0.0.1", "--port", "9"}, kExitUsage},
        {{"--mac", "m", "--host", "h", "Desk"}, kExitUsage},
        {{"--json", "Desk"}, kExitUsage},
        {{"--retry", "2"}, kExitUsage},
        {{"--retry"}, kExitUsage},
        {{"--wake"}, kExitUsage},
    };
    // A zero retry, a refused send to port 0 and unknown names count as failures. Out-of-range
    // values (retry above 30, delay outside 0–3000, port above 65535) are usage errors. So are
    // missing values, unknown options, --mac without --host, and --mac or --json mixed with names.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.args.join(' ').toStdString();
        // Every usage error must write a message to err_.
        EXPECT_FALSE(err_.isEmpty() && c.status == kExitUsage) << c.args.join(' ').toStdString();
    }
    // No case got a packet to the listener, and none changed the list file.
    EXPECT_TRUE(listener_.Collect(100).empty());
    EXPECT_EQ(ReadList(), listText_);
    ASSERT_EQ(Run({"--help"}), kExitOk);
    // --help writes its usage text to out_ and exits OK.
    EXPECT_TRUE(out_.startsWith("usage: corvinet wol"));
}

}  // namespace
