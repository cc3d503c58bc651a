/*
 * Checks that IcmpAnswer accepts only packets that answer our own echo request, whether the packet
 * is raw IPv4 with its header or comes from a ping socket starting at the ICMP header. The packets
 * are built byte by byte with Ip, Icmp and IcmpError, joined with the operator+ below. For each
 * matching packet the test checks the status, source, TTL and data size. Every prefix of a
 * matching packet must be refused, and the ones' complement checksum helpers are compared with a
 * 16-bit-at-a-time sum.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

#include "IcmpAnswer.h"
#include "IcmpEcho.h"

namespace {

// inet_addr already gives network byte order, so PutAddress copies these bytes to the wire
// unchanged.
const uint32_t kUs = inet_addr("203.0.113.10");
const uint32_t kTarget = inet_addr("198.51.100.20");
const uint32_t kRouter = inet_addr("203.0.113.1");
constexpr uint16_t kId = 0x1234;
constexpr uint16_t kSeq = 7;

// Writes big-endian, as the wire wants: 0x1234 becomes 0x12 then 0x34.
void Put16(std::vector<uint8_t>& p, uint16_t v) {
    p.push_back(uint8_t(v >> 8));
    p.push_back(uint8_t(v));
}

void PutAddress(std::vector<uint8_t>& p, uint32_t a) {
    const auto* b = reinterpret_cast<const uint8_t*>(&a);
    p.insert(p.end(), b, b + 4);
}

// An IPv4 header (with `optionWords` words of options) carrying ICMP.
std::vector<uint8_t> Ip(uint32_t from, uint32_t to, uint8_t ttl, int optionWords = 0) {
    // 0x45 is version 4 with a five-word header, and each option word raises the low nibble: 2
    // words give 0x47, a 28-byte header. Byte 8 is the TTL and byte 9 is protocol 1, ICMP. The
    // length and checksum fields stay zero.
    std::vector<uint8_t> p = {uint8_t(0x45 + optionWords), 0, 0, 0, 0, 0, 0, 0, ttl, 1, 0, 0};
    PutAddress(p, from);
    PutAddress(p, to);
    p.insert(p.end(), size_t(optionWords) * 4, 1);  // no-operation options
    return p;
}

std::vector<uint8_t> Icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, size_t data) {
    // The checksum stays zero. `data` filler bytes follow the 8-byte header, and they are what
    // dataSize counts.
    std::vector<uint8_t> p = {type, code, 0, 0};
    Put16(p, id);
    Put16(p, seq);
    p.insert(p.end(), data, 'a');
    return p;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An ICMP error from `from` quoting our echo request (id, seq) to `to`.
std::vector<uint8_t> IcmpError(uint32_t from, uint8_t type, uint8_t code, uint32_t to, uint16_t id = kId,
                               uint16_t seq = kSeq) {
    // The outer header runs from `from` to us with TTL 250. In the error's own header the id and
    // sequence are zero. Then comes the quoted copy of our request: an IP header to `to` and an
    // echo request of type 8 carrying `id` and `seq`. The expected source and TTL therefore come
    // from the outer header, and the expected data size is 0.
    return Ip(from, kUs, 250) + Icmp(type, code, 0, 0, 0) + Ip(kUs, to, 1) + Icmp(8, 0, id, seq, 0);
}

// status, source, ttl and dataSize are only compared when `matches` is true.
struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    bool matches;
    uint32_t status;
    uint32_t source;
    uint8_t ttl;
    uint16_t dataSize;
};

}  // namespace

TEST(IcmpAnswer, RawPacketsMatchOnlyOurRequest) {
    // With two option words the echo header starts at byte 28, not 20. It still matches with 5
    // data bytes, so the parser has to honour the header length. 0x4F declares 60 header bytes in
    // a 31-byte packet.
    const Case cases[] = {
        {"echo reply", Ip(kTarget, kUs, 64) + Icmp(0, 0, kId, kSeq, 32), true, IcmpEcho::kSuccess, kTarget, 64, 32},
        {"reply with IP options", Ip(kTarget, kUs, 63, 2) + Icmp(0, 0, kId, kSeq, 5), true, 0, kTarget, 63, 5},
        {"reply to another sequence", Ip(kTarget, kUs, 64) + Icmp(0, 0, kId, kSeq + 1, 32), false, 0, 0, 0, 0},
        {"reply to another process", Ip(kTarget, kUs, 64) + Icmp(0, 0, kId + 1, kSeq, 32), false, 0, 0, 0, 0},
        {"someone's echo request", Ip(kTarget, kUs, 64) + Icmp(8, 0, kId, kSeq, 32), false, 0, 0, 0, 0},
        {"TTL expired in transit", IcmpError(kRouter, 11, 0, kTarget), true, IcmpEcho::kTtlExpiredTransit, kRouter, 250,
         0},
        {"TTL expired in reassembly", IcmpError(kRouter, 11, 1, kTarget), true, IcmpEcho::kTtlExpiredReassembly,
         kRouter, 250, 0},
        {"net unreachable", IcmpError(kRouter, 3, 0, kTarget), true, IcmpEcho::kDestNetUnreachable, kRouter, 250, 0},
        {"host unreachable", IcmpError(kRouter, 3, 1, kTarget), true, IcmpEcho::kDestHostUnreachable, kRouter, 250, 0},
        {"protocol unreachable", IcmpError(kRouter, 3, 2, kTarget), true, IcmpEcho::kDestProtUnreachable, kRouter, 250,
         0},
        {"port unreachable", IcmpError(kRouter, 3, 3, kTarget), true, IcmpEcho::kDestPortUnreachable, kRouter, 250, 0},
        {"fragmentation needed", IcmpError(kRouter, 3, 4, kTarget), true, IcmpEcho::kPacketTooBig, kRouter, 250, 0},
        {"admin prohibited", IcmpError(kRouter, 3, 13, kTarget), true, IcmpEcho::kDestHostUnreachable, kRouter, 250, 0},
        {"parameter problem", IcmpError(kRouter, 12, 0, kTarget), true, IcmpEcho::kParamProblem, kRouter, 250, 0},
        {"source quench", IcmpError(kRouter, 4, 0, kTarget), true, IcmpEcho::kSourceQuench, kRouter, 250, 0},
        {"redirect", IcmpError(kRouter, 5, 1, kTarget), false, 0, 0, 0, 0},
        {"error about a request to another host", IcmpError(kRouter, 11, 0, kRouter), false, 0, 0, 0, 0},
        {"error about another sequence", IcmpError(kRouter, 11, 0, kTarget, kId, kSeq + 1), false, 0, 0, 0, 0},
        {"error about another process", IcmpError(kRouter, 11, 0, kTarget, kId + 1, kSeq), false, 0, 0, 0, 0},
        {"not IPv4", std::vector<uint8_t>{0x65} + std::vector<uint8_t>(40, 0), false, 0, 0, 0, 0},
        {"header length past the end", std::vector<uint8_t>{0x4F} + std::vector<uint8_t>(30, 0), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IcmpAnswer answer;
        // ASSERT ends the whole test at the first case that disagrees. SCOPED_TRACE names that
        // case in the failure.
        ASSERT_EQ(IcmpAnswer::FromRawPacket(c.packet.data(), c.packet.size(), kTarget, kId, kSeq, answer), c.matches);
        if (c.matches) {
            EXPECT_EQ(answer.status, c.status);
            EXPECT_EQ(answer.source, c.source);
            EXPECT_EQ(answer.ttl, c.ttl);
            EXPECT_EQ(answer.dataSize, c.dataSize);
        }
    }
}

TEST(IcmpAnswer, TruncatedPacketsNeverMatch) {
    const std::vector<uint8_t> packets[] = {Ip(kTarget, kUs, 64) + Icmp(0, 0, kId, kSeq, 0),
                                            IcmpError(kRouter, 11, 0, kTarget)};
    for (const auto& full : packets) {
        IcmpAnswer answer;
        // The full packet must match first, so a refused prefix can only fail for its length, not
        // for its content.
        ASSERT_TRUE(IcmpAnswer::FromRawPacket(full.data(), full.size(), kTarget, kId, kSeq, answer));
        // Every cut from 0 bytes up to one byte short, for a reply and for an error alike.
        for (size_t size = 0; size < full.size(); ++size) {
            // A copy of exactly `size` bytes, so a read past it shows under the sanitizer.
            const std::vector<uint8_t> cut(full.begin(), full.begin() + ptrdiff_t(size));
            EXPECT_FALSE(IcmpAnswer::FromRawPacket(cut.data(), cut.size(), kTarget, kId, kSeq, answer)) << size;
        }
    }
}

TEST(IcmpAnswer, PingSocketRepliesMatchBySequence) {
    IcmpAnswer answer;
    const auto reply = Icmp(0, 0, 0x9999, kSeq, 56);
    // Id 0x9999 differs from kId and still matches: only the sequence is compared on this path.
    ASSERT_TRUE(IcmpAnswer::FromPingSocket(reply.data(), reply.size(), kSeq, answer));
    EXPECT_EQ(answer.status, IcmpEcho::kSuccess);
    EXPECT_EQ(answer.dataSize, 56);
    EXPECT_FALSE(IcmpAnswer::FromPingSocket(reply.data(), reply.size(), kSeq + 1, answer));
    // Seven bytes is one short of the 8-byte echo header.
    EXPECT_FALSE(IcmpAnswer::FromPingSocket(reply.data(), 7, kSeq, answer));
    const auto request = Icmp(8, 0, 0x9999, kSeq, 0);
    EXPECT_FALSE(IcmpAnswer::FromPingSocket(request.data(), request.size(), kSeq, answer));
}

TEST(InternetChecksum, SumsOfEvenPiecesAddUpAndAnOddByteIsPadded) {
    // The worked example of the internet checksum: sum 0xDDF2, checksum 0x220D.
    const uint8_t bytes[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    // The 16-bit words are 0x0001, 0xF203, 0xF4F5 and 0xF6F7, which sum to 0x2DDF0. Folding the
    // carry gives 0xDDF0 + 2 = 0xDDF2.
    EXPECT_EQ(OnesComplementSum(bytes, sizeof bytes), 0xDDF2u);
    // The halves sum to 0xF204 and to 0xEBED after folding. Together they make 0x1DDF1, which
    // InternetChecksum folds to 0xDDF2 and complements to 0x220D.
    EXPECT_EQ(InternetChecksum(OnesComplementSum(bytes, 4) + OnesComplementSum(bytes + 4, 4)), 0x220D);
    const uint8_t odd[] = {0x01};
    // A trailing odd byte is the high half of a zero-padded word.
    EXPECT_EQ(OnesComplementSum(odd, 1), 0x0100u);

    // Every length around the four-byte steps, against the sum 16 bits at a time, over
    // bytes that carry often.
    std::vector<uint8_t> data(70);
    for (size_t i = 0; i < data.size(); ++i) {
        // i * 7 wraps in uint8_t: 0xFF, 0xF8, 0xF1 and so on, values high enough that the sum
        // carries often.
        data[i] = uint8_t(0xFF - i * 7);
    }
    for (size_t size = 0; size <= data.size(); ++size) {
        uint32_t expected = 0;
        for (size_t i = 0; i < size; i += 2) {
            // Words are big-endian pairs, and an odd last byte is padded with zero as in the
            // 0x0100 case above.
            expected += uint32_t(data[i] << 8 | (i + 1 < size ? data[i + 1] : 0));
            // Folding after every addition keeps `expected` at or below 0xFFFF, the form
            // OnesComplementSum must return.
            expected = (expected & 0xFFFF) + (expected >> 16);
        }
        EXPECT_EQ(OnesComplementSum(data.data(), size), expected) << size;
    }
}
