/*
 * Tests the NetBIOS name service packet code: the fixed node status request, reading the computer
 * and group names from a node status answer, the entry table parser, full encode and decode of
 * NbtPacket including name compression, and the refusal of malformed or cut-off input. It ends
 * with NetbiosNodeName, which sends a request through the fake name service in ScopedPlatform and
 * reads only the answer carrying the matching transaction id, and with the random id source. The
 * local helpers build names and headers by hand, independent of the encoder under test.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "NbtNodeStatus.h"
#include "NbtPacket.h"
#include "NetbiosNodeName.h"
#include "NodeStatusAnswer.h"
#include "ScopedPlatform.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The zero byte that ends a name, then type node status and class Internet.
const std::string kEndAndTypeClass("\0\0\x21\0\x01", 5);

// The 32 letters of a first-level encoded 16-byte name.
std::string Letters(const std::string& sixteen) {
    // Each byte becomes two letters, 'A' plus its high nibble and then 'A' plus its low nibble;
    // for example '*' (0x2A) gives "CK" and a zero byte gives "AA".
    std::string out;
    for (unsigned char b : sixteen) {
        out += char('A' + (b >> 4));
        out += char('A' + (b & 15));
    }
    return out;
}

// Takes the vector by value and returns the extended copy, so calls can nest inside initialisers.
Bytes Append(Bytes a, const std::string& s) {
    a.insert(a.end(), s.begin(), s.end());
    return a;
}

// The header of a packet with one question and nothing else.
Bytes QuestionHeader() {
    // Transaction id 0x1234, all flags zero, a question count of 1, and zero answer, authority and
    // additional counts.
    return {0x12, 0x34, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
}

}  // namespace

TEST(NbtPacket, NodeStatusRequestIsExactly50Bytes) {
    const Bytes request = BuildNodeStatusRequest(0x1234);
    // After the 12-byte header, 0x20 is the label length 32, followed by "*" and fifteen zero
    // bytes in Letters' encoding, that is "CK" and 30 'A's; 12 + 1 + 32 + 5 gives the 50 bytes.
    Bytes expected = {0x12, 0x34, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x20};
    expected = Append(expected, "CK" + std::string(30, 'A'));
    expected.insert(expected.end(), {0x00, 0x00, 0x21, 0x00, 0x01});
    EXPECT_EQ(request, expected);
    EXPECT_EQ(request.size(), 50u);
}

TEST(NbtPacket, NodeStatusAnswerGivesComputerAndGroup) {
    const std::string names = std::string(1, '\4') + Entry("PC1", 0x00, 0x04) + Entry("WORKGROUP", 0x00, 0x84) +
                              Entry("PC1", 0x20, 0x04) + Entry("WORKGROUP", 0x1E, 0x84);
    // The parser must be given the same transaction id that the answer was built with.
    const Bytes answer = NodeStatusAnswer(77, names);
    QString computer, group;
    ASSERT_TRUE(ParseNodeStatusAnswer(answer.data(), answer.size(), 77, computer, group));
    EXPECT_EQ(computer, "PC1");
    EXPECT_EQ(group, "WORKGROUP");

    // Only the first unique and the first group name with suffix 0 count.
    const std::string later = std::string(1, '\4') + Entry("SERVER", 0x20, 0x04) + Entry("FIRST", 0x00, 0x04) +
                              Entry("SECOND", 0x00, 0x04) + Entry("TEAM", 0x00, 0x84);
    // SERVER has suffix 0x20 and SECOND comes after FIRST, so neither is chosen; TEAM is the only
    // entry with the group bit 0x80 set.
    const Bytes second = NodeStatusAnswer(78, later);
    ASSERT_TRUE(ParseNodeStatusAnswer(second.data(), second.size(), 78, computer, group));
    EXPECT_EQ(computer, "FIRST");
    EXPECT_EQ(group, "TEAM");

    // Another transaction, or a request instead of a response, yields nothing.
    EXPECT_FALSE(ParseNodeStatusAnswer(answer.data(), answer.size(), 78, computer, group));
    // A failed parse clears both outputs instead of leaving PC1 and WORKGROUP from the call
    // before.
    EXPECT_TRUE(computer.isEmpty() && group.isEmpty());
    const Bytes request = BuildNodeStatusRequest(77);
    // The request has the same id, but it is not a response and carries no answer record.
    EXPECT_FALSE(ParseNodeStatusAnswer(request.data(), request.size(), 77, computer, group));
}

TEST(NbtPacket, NodeStatusEntriesAreReadOnlyAsFarAsTheDataHolds) {
    // The count claims 5 names; the data holds 2 and half of a third.
    const std::string data = std::string(1, '\5') + Entry("ONE", 0, 0) + Entry("TWO", 0, 0x80) + "THREE";
    // Parse stops after the last whole entry instead of trusting the count byte; the partial
    // "THREE" is dropped and no error is reported.
    const std::vector<NbtNodeStatus> names = NbtNodeStatus::Parse(Bytes(data.begin(), data.end()));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "ONE");
    EXPECT_EQ(names[1].name, "TWO");
    EXPECT_EQ(names[1].flags, 0x80);
    // An empty buffer, with not even a count byte, gives an empty list.
    EXPECT_TRUE(NbtNodeStatus::Parse({}).empty());
}

TEST(NbtPacket, EncodeThenDecodeKeepsEveryField) {
    NbtPacket p;
    p.transactionId = 0xBEEF;
    p.opcode = 5;  // registration: its one additional record points at the question
    p.recursionDesired = true;
    p.broadcast = true;
    p.questionCount = 1;
    p.question = {"LABHOST", "corp.example", 0x20};
    p.questionType = 0x20;
    p.questionClass = 1;
    NbtResource r;
    r.name = p.question;
    r.type = 0x20;
    r.recordClass = 1;
    r.ttl = 300000;
    r.data = {0x60, 0x00, 198, 51, 100, 20};
    p.additional.push_back(r);

    Bytes bytes;
    ASSERT_TRUE(p.Encode(bytes));
    // Byte 2 holds QR, the opcode in bits 3 to 6, AA, TC and RD: opcode 5 shifted left by 3 is
    // 0x28, and RD adds 1, giving 0x29.
    EXPECT_EQ(bytes[2], 0x29);  // opcode 5, RD
    EXPECT_EQ(bytes[3], 0x10);  // B
    // Header 12, encoded name 1 + 32, scope labels corp (1 + 4) and example (1 + 7), the closing
    // zero, then type and class 4: the additional record starts at offset 63.
    const size_t questionEnd = 12 + 33 + 5 + 8 + 1 + 4;
    ASSERT_GT(bytes.size(), questionEnd + 2);
    // In a request, the additional record names the question by the pointer 0xC00C, that is offset
    // 12, where the question name begins.
    EXPECT_EQ(bytes[questionEnd], 0xC0);
    EXPECT_EQ(bytes[questionEnd + 1], 0x0C);

    NbtPacket d;
    ASSERT_TRUE(NbtPacket::Decode(bytes.data(), bytes.size(), d));
    EXPECT_EQ(d.transactionId, 0xBEEF);
    EXPECT_FALSE(d.response);
    EXPECT_EQ(d.opcode, 5);
    EXPECT_TRUE(d.recursionDesired && d.broadcast);
    EXPECT_FALSE(d.authoritative || d.truncated || d.recursionAvailable);
    EXPECT_EQ(d.question.name, "LABHOST");
    EXPECT_EQ(d.question.scope, "corp.example");
    EXPECT_EQ(d.question.suffix, 0x20);
    ASSERT_EQ(d.additional.size(), 1u);
    EXPECT_EQ(d.additional[0].name.name, "LABHOST");
    EXPECT_EQ(d.additional[0].name.scope, "corp.example");
    EXPECT_EQ(d.additional[0].ttl, 300000u);
    EXPECT_EQ(d.additional[0].data, r.data);

    // AA and RA are written only in responses.
    p.authoritative = p.recursionAvailable = true;
    ASSERT_TRUE(p.Encode(bytes));
    // While response is false, the AA bit 4 of byte 2 and the RA bit 0x80 of byte 3 stay clear,
    // even though both fields are set.
    EXPECT_EQ(bytes[2] & 4, 0);
    EXPECT_EQ(bytes[3] & 0x80, 0);
    p.response = true;
    ASSERT_TRUE(p.Encode(bytes));
    // As a response, byte 2 has QR 0x80, opcode 0x28, AA 4 and RD 1, and byte 3 has RA 0x80 and B
    // 0x10.
    EXPECT_EQ(bytes[2], 0x80 | 0x28 | 4 | 1);
    EXPECT_EQ(bytes[3], 0x90);
    ASSERT_TRUE(NbtPacket::Decode(bytes.data(), bytes.size(), d));
    EXPECT_EQ(d.additional[0].name.name, "LABHOST");  // responses repeat the name in full

    // What does not fit the format is refused, not cut.
    p.additional[0].data.assign(577, 0);
    // 577 bytes is one more than the record data the format takes, so Encode fails instead of
    // truncating.
    EXPECT_FALSE(p.Encode(bytes));
    p.additional[0].data.clear();
    p.question.scope = "a..b";
    // The empty label between the two dots cannot be written, so Encode fails.
    EXPECT_FALSE(p.Encode(bytes));
}

TEST(NbtPacket, DecodeRefusesMalformedNames) {
    // The 32 letters for "*" and fifteen zero bytes, a valid first-level name for the cases below
    // to corrupt.
    const std::string star = Letters(std::string("*") + std::string(15, '\0'));
    struct Case {
        const char* what;
        Bytes packet;
    };
    const Case cases[] = {
        {"shorter than a header", {0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"pointer loop", Append(QuestionHeader(), "\xC0\x0C")},
        {"two pointers pointing at each other",
         [] {
             Bytes b = QuestionHeader();
             // The name at offset 12 points to offset 14, and the name at offset 14 points back to
             // 12.
             b.insert(b.end(), {0xC0, 0x0E, 0xC0, 0x0C, 0, 0x21, 0, 1});
             return b;
         }()},
        {"pointer past the end", Append(QuestionHeader(), std::string("\xC0\x40\x00\x21\x00\x01", 6))},
        {"letter outside A to P", Append(QuestionHeader(), "\x20" + star.substr(0, 31) + "Q" + kEndAndTypeClass)},
        {"lower-case letter", Append(QuestionHeader(), "\x20" + star.substr(0, 31) + "a" + kEndAndTypeClass)},
        {"odd label length", Append(QuestionHeader(), std::string("\x03"
                                                                  "CKA") +
                                                          kEndAndTypeClass)},
        {"more than 16 bytes", Append(QuestionHeader(), "\x22" + star + "AA" + kEndAndTypeClass)},
        {"empty first label", Append(QuestionHeader(), kEndAndTypeClass)},
        {"label length with 0x40", Append(QuestionHeader(), "\x60" + star + kEndAndTypeClass)},
        {"scope label past the end", Append(QuestionHeader(), "\x20" + star + "\x3F" + "ab")},
        {"scope over 64 characters",
         Append(QuestionHeader(), "\x20" + star + "\x3F" + std::string(63, 'x') + "\x02" + "yy" + kEndAndTypeClass)},
        {"eleven scope labels",
         [&] {
             // Eleven one-letter labels, one more than the decoder accepts, while the total scope
             // length stays well under 64.
             std::string s = "\x20" + star;
             for (int i = 0; i < 11; ++i) {
                 s += "\x01z";
             }
             return Append(QuestionHeader(), s + kEndAndTypeClass);
         }()},
        {"no type and class after the question", Append(QuestionHeader(), "\x20" + star + std::string("\0\0\x21", 3))},
    };
    for (const Case& c : cases) {
        NbtPacket p;
        // For the scope-length case, a 63-letter label, a dot and "yy" make 66 characters; for
        // "empty first label", the zero byte comes where the 32-letter name should be.
        EXPECT_FALSE(NbtPacket::Decode(c.packet.data(), c.packet.size(), p)) << c.what;
    }

    // Ten scope labels and exactly 64 characters of scope are still fine.
    std::string tenLabels = "\x20" + star;
    for (int i = 0; i < 10; ++i) {
        tenLabels += "\x05zzzzz";
    }
    const Bytes ten = Append(QuestionHeader(), tenLabels + kEndAndTypeClass);
    NbtPacket p;
    ASSERT_TRUE(NbtPacket::Decode(ten.data(), ten.size(), p));
    // Ten labels of five letters joined by nine dots make 59 characters.
    EXPECT_EQ(p.question.scope.size(), 59u);
    // The decoded name leaves out the sixteenth byte, which is the suffix, so it is "*" and
    // fourteen zero bytes.
    EXPECT_EQ(p.question.name, std::string("*") + std::string(14, '\0'));
}

TEST(NbtPacket, DecodeRefusesRecordsThatDoNotFit) {
    std::string names = std::string(1, '\1') + Entry("PC1", 0, 0);
    const Bytes good = NodeStatusAnswer(5, names);
    NbtPacket p;
    ASSERT_TRUE(NbtPacket::Decode(good.data(), good.size(), p));
    ASSERT_EQ(p.answers.size(), 1u);
    // The answer record's data is exactly the count byte followed by the one entry.
    EXPECT_EQ(p.answers[0].data.size(), names.size());

    // Cut anywhere, the packet no longer decodes (each copy is exactly that long, so a
    // read past it shows under the sanitizer).
    for (size_t size = 0; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + ptrdiff_t(size));
        EXPECT_FALSE(NbtPacket::Decode(cut.data(), cut.size(), p)) << size;
    }

    // A data length over 576 fails even when the bytes are there.
    names.resize(600, 'x');
    Bytes big = NodeStatusAnswer(5, std::string(1, '\1'));
    // An answer built from a single data byte ends with the two-byte data length and then that
    // byte, so the length starts three bytes from the end.
    const size_t lengthAt = big.size() - 3;
    big[lengthAt] = 600 >> 8;
    big[lengthAt + 1] = 600 & 0xFF;
    // Dropping the one data byte and appending 600 bytes makes the data present and the length
    // match, so only the 576 limit can reject it.
    big.resize(big.size() - 1);
    big.insert(big.end(), names.begin(), names.end());
    EXPECT_FALSE(NbtPacket::Decode(big.data(), big.size(), p));

    // A count of records larger than the packet holds.
    Bytes counted = good;
    // Byte 7 is the low byte of the answer count; 2 claims a second record that the packet does
    // not contain.
    counted[7] = 2;
    EXPECT_FALSE(NbtPacket::Decode(counted.data(), counted.size(), p));
}

// The request carries a fresh transaction id and only the answer with that id counts.
TEST(NetbiosNodeName, AsksTheHostAndReadsOnlyTheAnswerToThisRequest) {
    const uint32_t pc1 = inet_addr("198.51.100.21");
    // Built with transaction id 0: a count of 2, then PC1 and WORKGROUP, the second with the group
    // bit 0x80.
    const Bytes names = NodeStatusAnswer(0, "\2" + Entry("PC1", 0, 0) + Entry("WORKGROUP", 0, 0x80));
    struct Case {
        const char* what;
        std::map<uint32_t, Bytes> answers;
        bool keepAnswerIds;
        const char* computer;
        const char* group;
    } cases[] = {
        {"the host answers", {{pc1, names}}, false, "PC1", "WORKGROUP"},
        {"an answer to another request", {{pc1, names}}, true, "", ""},
        {"not a node status answer", {{pc1, Bytes{0x12, 0x34, 0x85}}}, false, "", ""},
        {"no answer", {}, false, "", ""},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh platform, so recorded calls and canned answers do not carry over
        // from one case to the next.
        ScopedPlatform platform;
        platform.netbios.answers = c.answers;
        platform.netbios.keepAnswerIds = c.keepAnswerIds;
        QString computer = "old", group = "old";
        // 300 is the wait in milliseconds, which must reach the name service unchanged.
        NetbiosNodeName(pc1, computer, group, 300);
        EXPECT_EQ(computer, c.computer) << c.what;
        EXPECT_EQ(group, c.group) << c.what;

        ASSERT_EQ(platform.netbios.calls.size(), 1u) << c.what;
        const FakeNetbiosNameService::Call& call = platform.netbios.calls[0];
        EXPECT_EQ(call.address, pc1) << c.what;
        EXPECT_EQ(call.waitMs, 300) << c.what;
        ASSERT_EQ(call.request.size(), 50u) << c.what;
        // The id is read big-endian from the first two bytes; rebuilding the request from it must
        // give the same 50 bytes, so the id is the only part that varies.
        const uint16_t id = uint16_t(call.request[0] << 8 | call.request[1]);
        EXPECT_EQ(call.request, BuildNodeStatusRequest(id)) << c.what;
    }
}

// Ids stay below 32767 and are not one fixed value.
TEST(NetbiosNodeName, TransactionIdsAreRandomBelow32767) {
    std::set<uint16_t> seen;
    // All 200 draws must be under 32767, and more than 100 of them distinct, which rules out a
    // fixed id or one that repeats every 100 draws or fewer.
    for (int i = 0; i < 200; ++i) {
        const uint16_t id = NextNbtTransactionId();
        EXPECT_LT(id, 32767);
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 100u);
}
