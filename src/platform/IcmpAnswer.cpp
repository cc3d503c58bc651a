#include "IcmpAnswer.h"

#include <arpa/inet.h>

#include <cstring>

#include "IcmpEcho.h"

namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestUnreachable = 3;
constexpr uint8_t kSourceQuench = 4;
constexpr uint8_t kEcho = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kParameterProblem = 12;
constexpr uint8_t kProtocolIcmp = 1;
constexpr size_t kIcmpHeader = 8;

uint16_t Read16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t ReadAddress(const uint8_t* p) {
    uint32_t a;
    std::memcpy(&a, p, 4);  // stays in network byte order
    return a;
}

// Length of the IPv4 header at `p`, or 0 when there is none that fits in `size`.
size_t IpHeaderLength(const uint8_t* p, size_t size) {
    if (size < 20 || (p[0] >> 4) != 4) {
        return 0;
    }
    const size_t length = size_t(p[0] & 0x0F) * 4;
    return length >= 20 && length <= size ? length : 0;
}

}  // namespace

uint32_t IcmpAnswer::ErrorStatus(uint8_t type, uint8_t code) {
    switch (type) {
        case kDestUnreachable:
            switch (code) {
                case 0:   // network
                case 6:   // network unknown
                case 9:   // network administratively prohibited
                case 11:  // network for this type of service
                    return IcmpEcho::kDestNetUnreachable;
                case 2:
                    return IcmpEcho::kDestProtUnreachable;
                case 3:
                    return IcmpEcho::kDestPortUnreachable;
                case 4:  // fragmentation needed but not allowed
                    return IcmpEcho::kPacketTooBig;
                case 5:  // source route failed
                    return IcmpEcho::kBadRoute;
                default:
                    return IcmpEcho::kDestHostUnreachable;
            }
        case kSourceQuench:
            return IcmpEcho::kSourceQuench;
        case kTimeExceeded:
            return code == 0 ? IcmpEcho::kTtlExpiredTransit : IcmpEcho::kTtlExpiredReassembly;
        case kParameterProblem:
            return IcmpEcho::kParamProblem;
        default:
            return 0;
    }
}

bool IcmpAnswer::FromRawPacket(const uint8_t* packet, size_t size, uint32_t destination, uint16_t identifier,
                               uint16_t sequence, IcmpAnswer& answer) {
    const size_t ipLength = IpHeaderLength(packet, size);
    if (ipLength == 0 || packet[9] != kProtocolIcmp || size - ipLength < kIcmpHeader) {
        return false;
    }
    const uint8_t* icmp = packet + ipLength;
    const size_t icmpSize = size - ipLength;
    IcmpAnswer a;
    a.source = ReadAddress(packet + 12);
    a.ttl = packet[8];

    if (icmp[0] == kEchoReply) {
        if (Read16(icmp + 4) != identifier || Read16(icmp + 6) != sequence) {
            return false;
        }
        a.status = IcmpEcho::kSuccess;
        a.dataSize = uint16_t(icmpSize - kIcmpHeader);
        answer = a;
        return true;
    }

    a.status = ErrorStatus(icmp[0], icmp[1]);
    if (a.status == 0) {
        return false;
    }
    // The error quotes the IPv4 header of our request and the first 8 bytes after it:
    // the echo header with our identifier and sequence.
    const uint8_t* quoted = icmp + kIcmpHeader;
    const size_t quotedSize = icmpSize - kIcmpHeader;
    const size_t quotedIpLength = IpHeaderLength(quoted, quotedSize);
    if (quotedIpLength == 0 || quotedSize - quotedIpLength < kIcmpHeader || quoted[9] != kProtocolIcmp ||
        ReadAddress(quoted + 16) != destination) {
        return false;
    }
    const uint8_t* request = quoted + quotedIpLength;
    if (request[0] != kEcho || Read16(request + 4) != identifier || Read16(request + 6) != sequence) {
        return false;
    }
    answer = a;
    return true;
}

bool IcmpAnswer::FromPingSocket(const uint8_t* message, size_t size, uint16_t sequence, IcmpAnswer& answer) {
    if (size < kIcmpHeader || message[0] != kEchoReply || Read16(message + 6) != sequence) {
        return false;
    }
    answer.status = IcmpEcho::kSuccess;
    answer.dataSize = uint16_t(size - kIcmpHeader);
    return true;
}

uint32_t OnesComplementSum(const uint8_t* data, size_t size) {
    // The words are added in the machine's byte order, eight bytes at a time, and the
    // folded sum is turned to network order at the end: the ones' complement sum does not
    // depend on the order (RFC 1071), and as 2^16 is 1 modulo 0xFFFF a 32-bit word adds
    // the same as its two halves. 64 bits hold the sum of any packet.
    const auto add = [](const uint8_t* eight) {
        uint64_t words;
        std::memcpy(&words, eight, sizeof words);
        return (words & 0xFFFFFFFF) + (words >> 32);
    };
    uint64_t sum = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        sum += add(data + i);
    }
    if (i < size) {
        uint8_t tail[8] = {};  // the last bytes padded with zeros, an odd one too
        std::memcpy(tail, data + i, size - i);
        sum += add(tail);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return ntohs(uint16_t(sum));
}

uint16_t InternetChecksum(uint32_t sum) {
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint16_t(~sum);
}
