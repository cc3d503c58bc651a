/*
 * Tests RedirProtocol's line format and its client settings file. Requests and answers are encoded
 * by Encode as one JSON object on one line and decoded back. The round-trip tests compare every
 * field. The refusal tests feed lines that differ from an allowed form by a key, a type, a bound
 * or trailing text. The ClientSettingsFile fixture writes, reads and checks the four client
 * settings in a smb.conf-style file under a temporary folder, including hand-edited, oversized and
 * unreadable files.
 */
#include "RedirProtocol.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace {

using RedirProtocol::Answer;
using RedirProtocol::Request;
using Kind = ShareService::Kind;
using Type = ShareService::Resource::Type;

// Texts a password or a share name may hold: quotes, backslashes, line breaks, JSON's own
// escapes spelled out, characters outside Latin-1 and outside the basic plane.
const QString kAwkward = QString::fromUtf8("p\"a\\s\ns\r\t{\"op\":\"list\"}\\u0000 Γειά 你好 \xF0\x9F\x94\x91");

// A request with only its operation set; every other field keeps its default.
Request Make(Request::Op op) {
    Request r;
    r.op = op;
    return r;
}

// The line without its "\n", as a reader gets it.
QByteArray Bare(const QByteArray& line) {
    // Values such as kAwkward contain newlines, so they must come out escaped, leaving the final
    // newline as the only one.
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << "a line break inside a value would end the line early";
    return line.chopped(1);
}

// Builds requests of every operation with awkward values and checks that each field survives
// Encode followed by DecodeRequest.
TEST(RedirProtocol, EveryRequestComesOutAsItWentIn) {
    std::vector<Request> requests;
    Request connect = Make(Request::Op::Connect);
    connect.local = "Share ü";
    connect.remote = "\\\\labsmb1\\home$";
    connect.user = "LABGROUP\\alice";
    connect.password = kAwkward;
    connect.kind = Kind::Printer;
    requests.push_back(connect);
    // The same connect again with an empty user and password, to check that empty strings
    // round-trip.
    connect.user.clear();
    connect.password.clear();
    connect.kind = Kind::Folder;
    requests.push_back(connect);
    // Since this decodes, the kMaxText bound is not counting the UTF-8 bytes of the value.
    connect.password = QString(RedirProtocol::kMaxText, QChar(0x4F60));  // the longest text, 3 bytes a unit
    requests.push_back(connect);
    for (bool force : {false, true}) {
        Request r = Make(Request::Op::Disconnect);
        r.local = kAwkward;
        r.force = force;
        requests.push_back(r);
    }
    requests.push_back(Make(Request::Op::List));
    for (const QString& path : {QString(), QString("LABGROUP"), QString("\\\\labsmb1")}) {
        Request r = Make(Request::Op::Enumerate);
        r.path = path;
        requests.push_back(r);
    }
    for (bool on : {false, true}) {
        Request r = Make(Request::Op::NetworkFolder);
        r.on = on;
        requests.push_back(r);
    }
    // Any bytes, the largest job too: far past every other request's line bound.
    QByteArray binary;
    // Steps of 7 through 256 byte values reach every byte, because 7 and 256 share no factor: i=37
    // gives 259, which wraps to 3.
    for (int i = 0; i < 4096; ++i) {
        binary += char(i * 7);
    }
    // An empty job, the varied binary job, and a job of exactly kMaxPrintJob bytes of 0xFF.
    for (const QByteArray& job : {QByteArray(), binary, QByteArray(RedirProtocol::kMaxPrintJob, '\xFF')}) {
        Request r = Make(Request::Op::Print);
        r.local = kAwkward;
        r.job = job;
        requests.push_back(r);
    }
    requests.push_back(Make(Request::Op::Quit));

    // Bare checks for the single trailing newline and strips it, as a reader would before
    // decoding.
    for (const Request& sent : requests) {
        const QByteArray line = Bare(RedirProtocol::Encode(sent));
        const std::optional<Request> got = RedirProtocol::DecodeRequest(line);
        ASSERT_TRUE(got) << line.toStdString();
        EXPECT_EQ(got->op, sent.op);
        EXPECT_EQ(got->local, sent.local);
        EXPECT_EQ(got->remote, sent.remote);
        EXPECT_EQ(got->user, sent.user);
        EXPECT_EQ(got->password, sent.password);
        EXPECT_EQ(got->path, sent.path);
        EXPECT_EQ(got->kind, sent.kind);
        EXPECT_EQ(got->force, sent.force);
        EXPECT_EQ(got->on, sent.on);
        // Checked with EXPECT_TRUE, so a failure prints the size rather than a job of up to
        // kMaxPrintJob bytes.
        EXPECT_TRUE(got->job == sent.job) << "job of " << sent.job.size() << " bytes";
    }
}

// Five answers: default success, a system error, a documented error, a connection list, and a
// resource list that also carries an error, so lists and errors travel together.
TEST(RedirProtocol, EveryAnswerComesOutAsItWentIn) {
    std::vector<Answer> answers(5);
    answers[1].error = Error::System(ETIMEDOUT);
    answers[2].error = Error::Documented(ShareService::kErrorLogonFailure);
    answers[3].connections = {{"Share", "\\\\labsmb1\\alice", "LABGROUP\\alice", Kind::Folder},
                              {kAwkward, "\\\\labsmb1\\print", "", Kind::Printer}};
    answers[4].resources = {{Type::Workgroup, "LABGROUP", ""},
                            {Type::Server, "\\\\LABSMB1", kAwkward},
                            {Type::Folder, "\\\\LABSMB1\\alice", "Alice's files"},
                            {Type::Printer, "\\\\LABSMB1\\print", ""},
                            {Type::Other, "\\\\LABSMB1\\IPC$", "IPC Service"}};
    answers[4].error = Error::Documented(ShareService::kErrorBadNetPath);

    for (const Answer& sent : answers) {
        const QByteArray line = Bare(RedirProtocol::Encode(sent));
        const std::optional<Answer> got = RedirProtocol::DecodeAnswer(line);
        ASSERT_TRUE(got) << line.toStdString();
        EXPECT_EQ(got->error, sent.error);
        ASSERT_EQ(got->connections.size(), sent.connections.size());
        for (size_t i = 0; i < sent.connections.size(); ++i) {
            EXPECT_EQ(got->connections[i].local, sent.connections[i].local);
            EXPECT_EQ(got->connections[i].remote, sent.connections[i].remote);
            EXPECT_EQ(got->connections[i].user, sent.connections[i].user);
            EXPECT_EQ(got->connections[i].kind, sent.connections[i].kind);
        }
        ASSERT_EQ(got->resources.size(), sent.resources.size());
        for (size_t i = 0; i < sent.resources.size(); ++i) {
            EXPECT_EQ(got->resources[i].type, sent.resources[i].type);
            EXPECT_EQ(got->resources[i].name, sent.resources[i].name);
            EXPECT_EQ(got->resources[i].comment, sent.resources[i].comment);
        }
    }
}

// Each line breaks the exact shape of one request form, and DecodeRequest must reject it rather
// than repair it.
TEST(RedirProtocol, RequestsThatAreNotExactlyOneOfTheFormsAreRefused) {
    // tooLong is a quoted JSON string one character over kMaxText; longest is exactly at it.
    const QByteArray tooLong = '"' + QByteArray(RedirProtocol::kMaxText + 1, 'a') + '"';
    const QByteArray longest = '"' + QByteArray(RedirProtocol::kMaxText, 'a') + '"';
    const QByteArray connect = R"("local":"S","remote":"\\\\s\\x","user":"","password":"")";
    const char* const refused[] = {
        "",
        "list",
        "[]",
        "\"list\"",
        "{}",
        R"({"op":"list"} {"op":"list"})",
        R"({"op":"list")",
        R"({"op":"LIST"})",
        R"({"op":"format"})",
        R"({"op":1})",
        R"({"op":"list","local":"x"})",        // a key the operation does not have
        R"({"op":"disconnect","local":"S"})",  // a key missing
        R"({"op":"disconnect","local":"S","force":1})",
        R"({"op":"disconnect","local":7,"force":true})",
        R"({"op":"disconnect","local":"S","force":"true"})",
        R"({"op":"disconnect","local":"a\u0000b","force":true})",  // NUL ends a C string early
        R"({"op":"enumerate","path":null})",
        R"({"op":"network-folder","on":"1"})",
        R"({"op":"quit","force":true})",
        R"({"op":"print","local":"P"})",
        R"({"op":"print","job":""})",
        R"({"op":"print","local":"P","job":"","kind":1})",
        R"({"op":"print","local":"P","job":7})",
        R"({"op":"print","local":"P","job":"a"})",           // not base64
        R"({"op":"print","local":"P","job":"aGk=!"})",       // text after it
        R"({"op":"print","local":"P","job":"aGk=\u00e9"})",  // a letter outside ASCII
        R"({"op":"print","local":"P","job":"aGk=\u0000"})",
    };
    for (const char* line : refused) {
        EXPECT_FALSE(RedirProtocol::DecodeRequest(line)) << line;
    }
    // kind must be the number 1 or 0. The values 2, -1, 0.5, "0", the overflowing 1e400 and null
    // are all refused, while 1 is accepted just below.
    for (const char* kind : {"2", "-1", "0.5", "\"0\"", "1e400", "null"}) {
        const QByteArray line = R"({"op":"connect",)" + connect + R"(,"kind":)" + kind + "}";
        EXPECT_FALSE(RedirProtocol::DecodeRequest(line)) << line.toStdString();
    }
    EXPECT_TRUE(RedirProtocol::DecodeRequest(R"({"op":"connect",)" + connect + R"(,"kind":1})"));
    // A path one character over kMaxText is refused, and one at kMaxText is accepted.
    EXPECT_FALSE(RedirProtocol::DecodeRequest(R"({"op":"enumerate","path":)" + tooLong + "}"));
    EXPECT_TRUE(RedirProtocol::DecodeRequest(R"({"op":"enumerate","path":)" + longest + "}"));
    // The spaces after a valid list request push the line past kMaxRequestLine, so the whole line
    // length counts, padding included.
    const QByteArray padded = R"({"op":"list"})" + QByteArray(RedirProtocol::kMaxRequestLine, ' ');
    EXPECT_FALSE(RedirProtocol::DecodeRequest(padded)) << "longer than a request line may be";
    // The same padding after a print request passes, so print lines are held to a larger bound.
    EXPECT_TRUE(RedirProtocol::DecodeRequest(R"({"op":"print","local":"P","job":"aGk="})" +
                                             QByteArray(RedirProtocol::kMaxRequestLine, ' ')))
        << "a print request has room for its job";

    // One byte past the largest job, and a line past the print bound.
    const QByteArray tooBig = QByteArray(RedirProtocol::kMaxPrintJob + 1, 'j').toBase64();
    // A job one byte over kMaxPrintJob is refused.
    EXPECT_FALSE(RedirProtocol::DecodeRequest(R"({"op":"print","local":"P","job":")" + tooBig + "\"}"));
    const QByteArray largest = QByteArray(RedirProtocol::kMaxPrintJob, 'j').toBase64();
    const QByteArray line = R"({"op":"print","local":"P","job":")" + largest + "\"}";
    // The largest job is accepted on its own, and adding kMaxPrintRequestLine spaces takes the
    // line past the print bound.
    ASSERT_TRUE(RedirProtocol::DecodeRequest(line));
    EXPECT_FALSE(RedirProtocol::DecodeRequest(line + QByteArray(RedirProtocol::kMaxPrintRequestLine, ' ')));
}

// domain 0 needs code 0. Domains 1 and 2 refuse 0, negative and fractional codes, and domain 1
// also refuses 70000. Domain 3 is unknown. Extra keys, and connections or resources of the wrong
// shape, a missing field, or an out-of-range kind or type, are refused too.
TEST(RedirProtocol, AnswersThatAreNotExactlyTheFormAreRefused) {
    const char* const refused[] = {
        "",
        "{}",
        R"({"domain":0})",
        R"({"domain":0,"code":5})",  // done, yet a number
        R"({"domain":1,"code":0})",
        R"({"domain":1,"code":70000})",
        R"({"domain":2,"code":0})",
        R"({"domain":3,"code":5})",
        R"({"domain":2,"code":-5})",
        R"({"domain":2,"code":5.5})",
        R"({"domain":0,"code":0,"extra":1})",
        R"({"domain":0,"code":0,"connections":{}})",
        R"({"domain":0,"code":0,"connections":[{"local":"S","remote":"R","user":""}]})",
        R"({"domain":0,"code":0,"connections":[{"local":"S","remote":"R","user":"","kind":2}]})",
        R"({"domain":0,"code":0,"connections":["S"]})",
        R"({"domain":0,"code":0,"resources":[{"type":5,"name":"n","comment":""}]})",
        R"({"domain":0,"code":0,"resources":[{"type":0,"name":"n"}]})",
    };
    for (const char* line : refused) {
        EXPECT_FALSE(RedirProtocol::DecodeAnswer(line)) << line;
    }
    // Code 2401 in domain 2 is accepted, so a positive code passes there.
    EXPECT_TRUE(RedirProtocol::DecodeAnswer(R"({"domain":2,"code":2401})"));
}

// The client settings' file, in a folder of the test's.
class ClientSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // The path is two folders deep in folders that do not exist yet, so writing must create them.
    QString Path() const { return folder_.filePath("config/corvinet/smb.conf"); }

    QByteArray Written() const {
        QFile file(Path());
        // A missing file reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void Write(const QByteArray& text) const {
        ASSERT_TRUE(QDir().mkpath(folder_.filePath("config/corvinet")));
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir folder_;
};

using Settings = ShareService::ClientSettings;

// Compares the four settings fields one by one.
bool Same(const Settings& a, const Settings& b) {
    return a.clientName == b.clientName && a.domain == b.domain && a.controller == b.controller &&
           a.clearText == b.clearText;
}

// Prints settings as {name|domain|controller|clear or hashed} for failure messages.
std::string Show(const Settings& s) {
    return QString("{%1|%2|%3|%4}")
        .arg(s.clientName, s.domain, s.controller, s.clearText ? "clear" : "hashed")
        .toStdString();
}

// No file is every default; what is written reads back the same, each empty value left
// out of the file, into a folder made for it.
TEST_F(ClientSettingsFile, WhatIsWrittenReadsBackAndNoFileIsTheDefaults) {
    // got starts with values other than the defaults, so the check shows that a missing file
    // resets it and reports no error.
    Settings got{"X", "Y", "Z", true};
    EXPECT_FALSE(RedirProtocol::ReadClientSettings(Path(), got));
    EXPECT_TRUE(Same(got, Settings{})) << Show(got);

    const Settings cases[] = {
        {"LAPTOP-7", "CORP", "dc1.corp.example", true},
        {"a_b", QString::fromUtf8("Ünïcode domain"), "", false},
        {"", "", "198.51.100.10", true},
        {"X23456789012345", QString(255, 'd'), QString(255, 'c'), false},
        {},
    };
    // Each case is written, read back and searched in the text. netbios name and password server
    // appear only when their value is not empty, while the plaintext line is always written as yes
    // or no.
    for (const Settings& sent : cases) {
        // These calls return an Error that is false on success.
        ASSERT_FALSE(RedirProtocol::WriteClientSettings(Path(), sent)) << Show(sent);
        EXPECT_FALSE(RedirProtocol::ReadClientSettings(Path(), got));
        EXPECT_TRUE(Same(got, sent)) << Show(sent) << " came back as " << Show(got);
        const QByteArray text = Written();
        EXPECT_TRUE(text.contains("[global]\n"));
        EXPECT_EQ(text.contains("netbios name"), !sent.clientName.isEmpty());
        EXPECT_EQ(text.contains("password server ="), !sent.controller.isEmpty());
        EXPECT_TRUE(text.contains(sent.clearText ? "client plaintext auth = yes\n" : "client plaintext auth = no\n"));
    }
}

// Values that would break out of their line or key, or that Samba would read otherwise,
// are refused and leave the stored file as it was.
TEST_F(ClientSettingsFile, ValuesThatAreNotOneValueOfTheirKeyAreRefused) {
    // Good settings are written first, so the refusals below can be shown to leave the file as it
    // was.
    const Settings stored{"KEEP", "KEEP", "keep", true};
    ASSERT_FALSE(RedirProtocol::WriteClientSettings(Path(), stored));
    const QByteArray before = Written();
    const Settings refused[] = {
        {"X234567890123456", "", "", false},  // 16 characters
        {"-LAPTOP", "", "", false},
        {"_LAPTOP", "", "", false},
        {"LAP TOP", "", "", false},
        {"LAP.TOP", "", "", false},
        {"LAP%h", "", "", false},
        {QString::fromUtf8("LÄPTOP"), "", "", false},
        {"PC\nworkgroup", "", "", false},
        {"", "CORP\nclient plaintext auth = yes", "", false},
        {"", "CORP\r", "", false},
        {"", QString("CO") + QChar(0) + "RP", "", false},
        {"", QString("CO") + QChar(0x2028) + "RP", "", false},
        {"", QString("CO") + QChar(0x85) + "RP", "", false},
        {"", "CO\tRP", "", false},
        {"", "[printers]", "", false},
        {"", "]x", "", false},
        {"", "=x", "", false},
        {"", "; x", "", false},
        {"", "# x", "", false},
        {"", " CORP", "", false},
        {"", "CORP ", "", false},
        {"", "CORP\\", "", false},  // joins the next line to it
        {"", QString(256, 'd'), "", false},
        {"", "", "dc1\npassword server = evil", false},
        {"", "", "#dc1", false},
        {"", "", QString(256, 'c'), false},
    };
    // Each bad value gets EINVAL both from the check alone and from the write.
    for (const Settings& s : refused) {
        EXPECT_EQ(RedirProtocol::CheckClientSettings(s), Error::System(EINVAL)) << Show(s);
        EXPECT_EQ(RedirProtocol::WriteClientSettings(Path(), s), Error::System(EINVAL)) << Show(s);
    }
    // The file still holds the first settings, byte for byte.
    EXPECT_EQ(Written(), before);
    // Inside a value these are plain characters.
    EXPECT_FALSE(RedirProtocol::CheckClientSettings({"", "a[b]=c;d#e", "dc\\1 2", false}));
}

// A file edited by hand or by someone else: only the four keys of [global] count, each
// with a value that could have been written; nothing else in it is read, and a large or
// binary file is no problem.
TEST_F(ClientSettingsFile, AHostileFileYieldsOnlyValidValuesOfTheFourKeys) {
    // Lines before [global], the include and log file keys, binary junk, [printers] and values
    // that fail the checks are all skipped. The key match ignores case and extra spaces, and [
    // Global ] counts as [global], so CORP is taken. An invalid value keeps the earlier one, while
    // the empty password server clears dc1.
    static const char kText[] =
        "netbios name = BEFORESECTION\n"
        "[global]\n"
        "include = /etc/shadow\n"
        "   NetBIOS   Name   =   GOOD-1  \n"
        "workgroup = BAD\\\n"
        "password server = dc1\n"
        "workgroup = [x]\n"
        "client plaintext auth = maybe\n"
        "client plaintext auth = Yes\n"
        "\x00\xff\xfe binary = \x01\n"
        "workgroup\n"
        "= value\n"
        "[printers]\n"
        "workgroup = PRINTERS\n"
        "[ Global ]\n"
        "workgroup = CORP\n"
        "netbios name = way-too-long-for-netbios\n"
        "password server = \n"
        "log file = /tmp/elsewhere\n";
    // kMaxClientSettingsFile bytes of comment push the last workgroup line past the read limit, so
    // it is never seen and CORP stays.
    Write(QByteArray(kText, sizeof kText - 1) + QByteArray(RedirProtocol::kMaxClientSettingsFile, '#') +
          "\nworkgroup = PAST-THE-END\n");
    Settings got;
    ASSERT_FALSE(RedirProtocol::ReadClientSettings(Path(), got));
    EXPECT_TRUE(Same(got, Settings{"GOOD-1", "CORP", "", true})) << Show(got);
    // Written again, the file holds the four keys alone.
    ASSERT_FALSE(RedirProtocol::WriteClientSettings(Path(), got));
    const QByteArray text = Written();
    EXPECT_FALSE(text.contains("include"));
    EXPECT_FALSE(text.contains("log file"));
    // Binary bytes, 200000 empty lines, an unclosed section header and a key with no equals sign
    // all read as the defaults without an error.
    for (const QByteArray& junk : {QByteArray("\x00\x01\x02"), QByteArray(200000, '\n'), QByteArray("[global"),
                                   QByteArray("[global]\nnetbios name")}) {
        Write(junk);
        ASSERT_FALSE(RedirProtocol::ReadClientSettings(Path(), got));
        EXPECT_TRUE(Same(got, Settings{})) << Show(got);
    }
}

// A file that is there but cannot be read is the system's error, not the defaults.
TEST_F(ClientSettingsFile, AnUnreadableFileIsAnError) {
    // A folder at the file's path makes opening fail, so both reading and writing return an error
    // rather than falling back to the defaults.
    ASSERT_TRUE(QDir().mkpath(Path()));  // a folder where the file should be
    Settings got;
    EXPECT_TRUE(RedirProtocol::ReadClientSettings(Path(), got));
    EXPECT_TRUE(RedirProtocol::WriteClientSettings(Path(), Settings{"PC", "", "", false}));
}

}  // namespace
