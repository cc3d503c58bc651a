/*
 * Tests SocketDiag::Parse on netlink buffers built by hand. The helpers append sock_diag socket
 * records and netlink error messages, laid out and padded as the kernel lays them out. The Parse
 * wrapper first copies the buffer to an odd address, so the parser cannot depend on alignment. The
 * tests check four things: rows are read up to NLMSG_DONE, a buffer without an end or with a cut
 * message yields More, kernel TCP states map to SocketTable states, and error answers become Done
 * or Error with an errno.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "SocketDiag.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One netlink message of `type` with `payload`, padded as the kernel pads it.
void Append(Bytes& bytes, uint16_t type, const void* payload, size_t size) {
    nlmsghdr header{};
    // nlmsg_len is the unpadded header plus payload, while the space reserved below rounds up to
    // netlink alignment; a 4-byte payload gives 16 + 4 = 20 for both.
    header.nlmsg_len = uint32_t(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    const size_t at = bytes.size();
    // resize zero-fills, so padding and any payload bytes not copied read as zero.
    bytes.resize(at + NLMSG_SPACE(size));
    std::memcpy(bytes.data() + at, &header, sizeof header);
    std::memcpy(bytes.data() + at + NLMSG_HDRLEN, payload, size);
}

void AppendSocket(Bytes& bytes, uint8_t family, uint8_t state, const char* local, uint16_t localPort,
                  const char* remote, uint16_t remotePort, uint64_t cookie = 0) {
    inet_diag_msg m{};
    m.idiag_family = family;
    m.idiag_state = state;
    // inet_pton writes 4 bytes for AF_INET and 16 for AF_INET6 into the 16-byte array;
    // value-initialisation leaves the rest zero.
    inet_pton(family, local, m.id.idiag_src);
    inet_pton(family, remote, m.id.idiag_dst);
    m.id.idiag_sport = htons(localPort);
    m.id.idiag_dport = htons(remotePort);
    // A fixed interface index, which the first test expects back as 3.
    m.id.idiag_if = 3;
    // The low word goes into idiag_cookie[0], so the parser must rebuild the cookie as cookie[0] |
    // cookie[1] << 32 to get 0x1122334455667788.
    m.id.idiag_cookie[0] = uint32_t(cookie);
    m.id.idiag_cookie[1] = uint32_t(cookie >> 32);
    Append(bytes, SOCK_DIAG_BY_FAMILY, &m, sizeof m);
}

void AppendError(Bytes& bytes, int error) {
    nlmsgerr e{};
    e.error = error;
    Append(bytes, NLMSG_ERROR, &e, sizeof e);
}

SocketDiag::Step Parse(const Bytes& bytes, std::vector<SocketTable::Row>& rows, Error& error,
                       SocketTable::Protocol protocol = SocketTable::Protocol::Tcp) {
    // At an odd address: the parser must not rely on the buffer's alignment.
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    // The length passed is the original one, not the shifted copy's, which is one byte longer.
    return SocketDiag::Parse(shifted.data() + 1, bytes.size(), protocol, rows, error);
}

}  // namespace

TEST(SocketDiag, RowsOfADumpUntilItsEnd) {
    Bytes bytes;
    AppendSocket(bytes, AF_INET, 10, "0.0.0.0", 22, "0.0.0.0", 0);
    AppendSocket(bytes, AF_INET6, 1, "::ffff:198.51.100.101", 8080, "2001:db8::1", 51000, 0x1122334455667788);
    // A copy with the two sockets and no NLMSG_DONE, used for the unfinished-dump case below.
    Bytes rest = bytes;
    // The DONE payload is a 4-byte zero int.
    Append(bytes, NLMSG_DONE, "\0\0\0\0", 4);
    AppendSocket(bytes, AF_INET, 1, "127.0.0.1", 1, "127.0.0.1", 2);  // after the end: not read

    std::vector<SocketTable::Row> rows;
    Error error;
    ASSERT_EQ(Parse(bytes, rows, error), SocketDiag::Step::Done);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].family, SocketTable::Family::Ipv4);
    EXPECT_EQ(rows[0].state, SocketTable::kListen);
    EXPECT_EQ(rows[0].localPort, 22);
    EXPECT_EQ(rows[0].localAddress, (std::array<uint8_t, 16>{}));
    EXPECT_EQ(rows[0].interfaceIndex, 3u);
    const SocketTable::Row& v6 = rows[1];
    EXPECT_EQ(v6.family, SocketTable::Family::Ipv6);
    EXPECT_EQ(v6.state, SocketTable::kEstablished);
    EXPECT_EQ(v6.localPort, 8080);
    EXPECT_EQ(v6.remotePort, 51000);
    // In an IPv4-mapped address bytes 10 and 11 are 0xFF, and byte 15 holds the last octet, 101.
    EXPECT_EQ(v6.localAddress[10], 0xFF);
    EXPECT_EQ(v6.localAddress[15], 101);
    EXPECT_EQ(v6.remoteAddress[0], 0x20);
    EXPECT_EQ(v6.cookie, 0x1122334455667788u);

    // Without its end the dump goes on in the next buffer; a message cut short is left.
    rows.clear();
    // Cutting 8 bytes leaves the second record incomplete, so only the first row is read and no
    // error is set.
    rest.resize(rest.size() - 8);
    EXPECT_EQ(Parse(rest, rows, error), SocketDiag::Step::More);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_FALSE(error);
}

TEST(SocketDiag, KernelStatesAsTheStatesShown) {
    // The index is the kernel state number; 12 also maps to SynReceived, while 0 and 13 fall
    // outside the mapping and expect 0.
    const uint32_t expected[] = {0,
                                 SocketTable::kEstablished,
                                 SocketTable::kSynSent,
                                 SocketTable::kSynReceived,
                                 SocketTable::kFinWait1,
                                 SocketTable::kFinWait2,
                                 SocketTable::kTimeWait,
                                 SocketTable::kClosed,
                                 SocketTable::kCloseWait,
                                 SocketTable::kLastAck,
                                 SocketTable::kListen,
                                 SocketTable::kClosing,
                                 SocketTable::kSynReceived,
                                 0};
    Bytes bytes;
    for (uint8_t state = 0; state < std::size(expected); ++state) {
        // The state doubles as the local port, so every row differs.
        AppendSocket(bytes, AF_INET, state, "127.0.0.1", state, "127.0.0.1", 80);
    }
    std::vector<SocketTable::Row> rows;
    Error error;
    // No NLMSG_DONE was appended, so the dump is unfinished.
    EXPECT_EQ(Parse(bytes, rows, error), SocketDiag::Step::More);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].state, expected[i]) << "kernel state " << i;
    }
    // UDP sockets carry no state.
    rows.clear();
    // The same buffer is parsed as UDP; only the row contents matter, not the step.
    Parse(bytes, rows, error, SocketTable::Protocol::Udp);
    EXPECT_EQ(rows[1].protocol, SocketTable::Protocol::Udp);
    EXPECT_EQ(rows[1].state, 0u);
}

TEST(SocketDiag, AcknowledgementsAndRefusals) {
    struct Case {
        int kernelError;
        SocketDiag::Step step;
        Error error;
    } cases[] = {
        {0, SocketDiag::Step::Done, {}},
        {-EPERM, SocketDiag::Step::Error, Error::System(EPERM)},
        {-EOPNOTSUPP, SocketDiag::Step::Error, Error::System(EOPNOTSUPP)},
        {-ENOENT, SocketDiag::Step::Error, Error::System(ENOENT)},
        // Damaged answers: no errno at all, and one whose negation overflows.
        {EPERM, SocketDiag::Step::Error, Error::System(EPROTO)},
        {INT_MIN, SocketDiag::Step::Error, Error::System(EPROTO)},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        // An error of 0 is an acknowledgement ending the dump with Done; a negative error becomes
        // System of its negation.
        AppendError(bytes, c.kernelError);
        std::vector<SocketTable::Row> rows;
        Error error;
        EXPECT_EQ(Parse(bytes, rows, error), c.step) << c.kernelError;
        EXPECT_EQ(error, c.error) << c.kernelError;
        // No case, acknowledgement or refusal, may produce a row.
        EXPECT_TRUE(rows.empty());
    }
}
