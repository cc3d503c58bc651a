#include "RedirProtocol.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using RedirProtocol::Answer;
using RedirProtocol::Request;
using Kind = ShareService::Kind;
using Type = ShareService::Resource::Type;

// Texts a password or a share name may hold: quotes, backslashes, line breaks, JSON's own
// escapes spelled out, characters outside Latin-1 and outside the basic plane.
const QString kAwkward = QString::fromUtf8("p\"a\\s\ns\r\t{\"op\":\"list\"}\\u0000 Γειά 你好 \xF0\x9F\x94\x91");

Request Make(Request::Op op) {
    Request r;
    r.op = op;
    return r;
}

// The line without its "\n", as a reader gets it.
QByteArray Bare(const QByteArray& line) {
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << "a line break inside a value would end the line early";
    return line.chopped(1);
}

TEST(RedirProtocol, EveryRequestComesOutAsItWentIn) {
    std::vector<Request> requests;
    Request connect = Make(Request::Op::Connect);
    connect.local = "Share ü";
    connect.remote = "\\\\labsmb1\\home$";
    connect.user = "LABGROUP\\alice";
    connect.password = kAwkward;
    connect.kind = Kind::Printer;
    requests.push_back(connect);
    connect.user.clear();
    connect.password.clear();
    connect.kind = Kind::Folder;
    requests.push_back(connect);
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
    }
}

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

TEST(RedirProtocol, RequestsThatAreNotExactlyOneOfTheFormsAreRefused) {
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
    };
    for (const char* line : refused) {
        EXPECT_FALSE(RedirProtocol::DecodeRequest(line)) << line;
    }
    for (const char* kind : {"2", "-1", "0.5", "\"0\"", "1e400", "null"}) {
        const QByteArray line = R"({"op":"connect",)" + connect + R"(,"kind":)" + kind + "}";
        EXPECT_FALSE(RedirProtocol::DecodeRequest(line)) << line.toStdString();
    }
    EXPECT_TRUE(RedirProtocol::DecodeRequest(R"({"op":"connect",)" + connect + R"(,"kind":1})"));
    EXPECT_FALSE(RedirProtocol::DecodeRequest(R"({"op":"enumerate","path":)" + tooLong + "}"));
    EXPECT_TRUE(RedirProtocol::DecodeRequest(R"({"op":"enumerate","path":)" + longest + "}"));
    const QByteArray padded = R"({"op":"list"})" + QByteArray(RedirProtocol::kMaxRequestLine, ' ');
    EXPECT_FALSE(RedirProtocol::DecodeRequest(padded)) << "longer than a request line may be";
}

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
    EXPECT_TRUE(RedirProtocol::DecodeAnswer(R"({"domain":2,"code":2401})"));
}

}  // namespace
