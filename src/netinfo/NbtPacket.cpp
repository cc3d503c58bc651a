/*
 * Converts NbtPacket to and from the RFC 1002 wire form, big-endian throughout. Encode writes the
 * header, the question when questionCount is not 0, then the answer, authority and additional
 * records into a local buffer handed out only on success. Decode reads the header and gives one
 * NameReader to the question and to ReadRecords for each list, so every name shares the same
 * bounds and pointer rules.
 */
#include "NbtPacket.h"

#include <algorithm>

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxScope = 64;
constexpr int kMaxScopeLabels = 10;
constexpr int kMaxPointers = 10;
constexpr uint8_t kPointer = 0xC0;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, uint16_t(v >> 16));
    Put16(out, uint16_t(v));
}

uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t(Get16(p)) << 16 | Get16(p + 2);
}

bool EncodeName(const NbtName& n, std::vector<uint8_t>& out) {
    if (n.name.size() > 16 || n.scope.size() > kMaxScope) {
        return false;
    }
    uint8_t raw[16];
    // A 16-byte name is taken as the raw 16 bytes, suffix included, so n.suffix is not used for
    // it.
    if (n.name.size() == 16) {
        std::copy(n.name.begin(), n.name.end(), raw);
    } else if (n.name == "*") {
        // The wildcard is padded with zero bytes, not spaces.
        std::fill(raw, raw + 16, 0);
        raw[0] = '*';
        raw[15] = n.suffix;
    } else {
        // Shorter names are padded with spaces to 15 bytes and the suffix fills the 16th.
        std::fill(raw, raw + 15, ' ');
        std::copy(n.name.begin(), n.name.end(), raw);
        raw[15] = n.suffix;
    }
    // 0x20 = 32 is the encoded length: each of the 16 bytes becomes two letters 'A' + nibble, so a
    // space (0x20) is "CA" and '*' (0x2A) is "CK".
    out.push_back(0x20);
    for (uint8_t b : raw) {
        out.push_back(uint8_t('A' + (b >> 4)));
        out.push_back(uint8_t('A' + (b & 0x0F)));
    }
    if (!n.scope.empty()) {
        size_t start = 0;
        // Each dot-separated piece becomes a length byte and its characters; "a..b", a leading or
        // trailing dot, a label over 63 or an eleventh label fail.
        for (int labels = 1;; ++labels) {
            if (labels > kMaxScopeLabels) {
                return false;
            }
            const size_t dot = n.scope.find('.', start);
            const size_t end = dot == std::string::npos ? n.scope.size() : dot;
            const size_t length = end - start;
            if (length == 0 || length > 63) {
                return false;
            }
            out.push_back(uint8_t(length));
            out.insert(out.end(), n.scope.begin() + ptrdiff_t(start), n.scope.begin() + ptrdiff_t(end));
            if (dot == std::string::npos) {
                break;
            }
            start = dot + 1;
        }
    }
    out.push_back(0);
    return true;
}

bool EncodeRecord(const NbtResource& r, bool pointToQuestion, std::vector<uint8_t>& out) {
    if (r.data.size() > NbtResource::kMaxData) {
        return false;
    }
    // 0xC0 0x0C points to offset 12, where the question name starts right after the header, so the
    // record's name takes 2 bytes instead of 34 or more.
    if (pointToQuestion) {
        out.push_back(kPointer);
        out.push_back(uint8_t(kHeaderSize));
    } else if (!EncodeName(r.name, out)) {
        return false;
    }
    Put16(out, r.type);
    Put16(out, r.recordClass);
    Put32(out, r.ttl);
    Put16(out, uint16_t(r.data.size()));
    out.insert(out.end(), r.data.begin(), r.data.end());
    return true;
}

// Reads the name that begins at `pos`; `used` is the number of bytes it takes there
// (a pointer counts as 2).
class NameReader {
  public:
    NameReader(const uint8_t* p, size_t size) : p_(p), size_(size) {}

    // pointers_ restarts for each name, so the limit of 10 applies per name, not per packet.
    bool Read(size_t pos, NbtName& name, size_t& used) {
        pointers_ = 0;
        bool jumped = false;
        used = 0;
        if (!Follow(pos, jumped, used)) {
            return false;
        }
        const size_t length = p_[pos];
        // The first label is the encoded NetBIOS name: an even count of 2 to 32 letters, each 'A'
        // to 'P' so that it decodes to a nibble.
        if (length < 1 || length > 63 || length % 2 != 0 || pos + 1 + length > size_ || length / 2 > 16) {
            return false;
        }
        std::string bytes;
        for (size_t i = 0; i < length; i += 2) {
            const uint8_t hi = p_[pos + 1 + i], lo = p_[pos + 2 + i];
            if (hi < 'A' || hi > 'P' || lo < 'A' || lo > 'P') {
                return false;
            }
            bytes.push_back(char((hi - 'A') * 16 + (lo - 'A')));
        }
        name = NbtName{};
        // Only a full 16-byte name is split into name and suffix; a shorter one stays whole with
        // suffix 0.
        if (bytes.size() == 16) {
            name.suffix = uint8_t(bytes[15]);
            bytes.resize(15);
            bytes.erase(bytes.find_last_not_of(' ') + 1);  // npos + 1 == 0 empties an all-space name
        }
        name.name = bytes;
        pos += 1 + length;
        // Once a pointer was followed, the bytes read lie elsewhere and do not count towards
        // `used`; the 2 pointer bytes already did.
        if (!jumped) {
            used += 1 + length;
        }

        // Scope labels follow until a zero byte, joined with dots, at most 10 of them and 64
        // characters in all.
        for (int labels = 0;;) {
            if (!Follow(pos, jumped, used)) {
                return false;
            }
            const size_t label = p_[pos];
            // For a name with no pointer and no scope, used ends at 1 + 32 + 1 = 34.
            if (label == 0) {
                if (!jumped) {
                    used += 1;
                }
                return true;
            }
            if (label > 63 || pos + 1 + label > size_ || ++labels > kMaxScopeLabels) {
                return false;
            }
            if (!name.scope.empty()) {
                name.scope.push_back('.');
            }
            name.scope.append(reinterpret_cast<const char*>(p_ + pos + 1), label);
            if (name.scope.size() > kMaxScope) {
                return false;
            }
            pos += 1 + label;
            if (!jumped) {
                used += 1 + label;
            }
        }
    }

  private:
    // Moves `pos` through any pointers to a label's length byte. The bytes of the name
    // where it begins end with the first pointer.
    bool Follow(size_t& pos, bool& jumped, size_t& used) {
        for (;;) {
            if (pos >= size_ || size_ - pos < 2) {
                return false;
            }
            if ((p_[pos] & kPointer) != kPointer) {
                return (p_[pos] & kPointer) == 0;  // 0x40 and 0x80 are no label lengths
            }
            // Counting jumps ends a pointer loop, such as a pointer to itself, after 10 hops
            // instead of spinning.
            if (++pointers_ > kMaxPointers) {
                return false;
            }
            // The top bits 11 mark a pointer whose other 14 bits are an offset from the packet's
            // start: 0xC0 0x0C jumps to 12.
            const size_t target = size_t(p_[pos] & 0x3F) << 8 | p_[pos + 1];
            if (target > size_ - 2) {
                return false;
            }
            // Only the first pointer adds its 2 bytes to `used`; later hops lead away from where
            // the name began.
            if (!jumped) {
                used += 2;
                jumped = true;
            }
            pos = target;
        }
    }

    const uint8_t* p_;
    size_t size_;
    int pointers_ = 0;
};

bool ReadRecords(NameReader& names, const uint8_t* p, size_t size, size_t& pos, uint16_t count,
                 std::vector<NbtResource>& records) {
    records.clear();
    // Capped by size / 12, so a count of 65535 in a short datagram does not reserve room for 65535
    // records before reading fails.
    records.reserve(std::min<size_t>(count, size / kHeaderSize));
    for (uint16_t i = 0; i < count; ++i) {
        NbtResource r;
        size_t used = 0;
        if (!names.Read(pos, r.name, used)) {
            return false;
        }
        pos += used;
        // Ten fixed bytes follow the name: type, class, 32-bit TTL and 16-bit data length.
        if (size - pos < 10) {
            return false;
        }
        r.type = Get16(p + pos);
        r.recordClass = Get16(p + pos + 2);
        r.ttl = Get32(p + pos + 4);
        const size_t length = Get16(p + pos + 8);
        pos += 10;
        // Data over kMaxData fails even when the datagram holds it, the same limit EncodeRecord
        // enforces.
        if (length > NbtResource::kMaxData || size - pos < length) {
            return false;
        }
        r.data.assign(p + pos, p + pos + length);
        pos += length;
        records.push_back(std::move(r));
    }
    return true;
}

}  // namespace

bool NbtPacket::Encode(std::vector<uint8_t>& bytes) const {
    // Each record count is written in 16 bits, so a list of 65536 or more fails instead of
    // wrapping.
    if (answers.size() > 0xFFFF || authority.size() > 0xFFFF || additional.size() > 0xFFFF) {
        return false;
    }
    std::vector<uint8_t> out;
    Put16(out, transactionId);
    // Byte 2: bit 7 response, bits 3-6 opcode, bit 2 authoritative (responses only), bit 1
    // truncated, bit 0 recursion desired; a request with opcode 5 and recursion desired gives
    // 0x29.
    out.push_back(uint8_t((response ? 0x80 : 0) | (opcode & 0x0F) << 3 | (response && authoritative ? 4 : 0) |
                          (truncated ? 2 : 0) | (recursionDesired ? 1 : 0)));
    // Byte 3: bit 7 recursion available (responses only), bit 4 broadcast, bits 0-3 result code; a
    // broadcast request with result 0 gives 0x10.
    out.push_back(uint8_t((response && recursionAvailable ? 0x80 : 0) | (broadcast ? 0x10 : 0) | (resultCode & 0x0F)));
    Put16(out, questionCount);
    Put16(out, uint16_t(answers.size()));
    Put16(out, uint16_t(authority.size()));
    Put16(out, uint16_t(additional.size()));
    if (questionCount != 0) {
        if (!EncodeName(question, out)) {
            return false;
        }
        Put16(out, questionType);
        Put16(out, questionClass);
    }
    // Registration, release, refresh and multi-homed requests name the question's name
    // again in their one additional record; that record points back to it.
    const uint8_t op = opcode & 0x0F;
    // The pointer targets offset 12, so it is used only when a question was written there.
    const bool pointToQuestion = !response && questionCount != 0 && additional.size() == 1 &&
                                 (op == 5 || op == 6 || op == 8 || op == 9 || op == 15);
    for (const NbtResource& r : answers) {
        if (!EncodeRecord(r, false, out)) {
            return false;
        }
    }
    for (const NbtResource& r : authority) {
        if (!EncodeRecord(r, false, out)) {
            return false;
        }
    }
    for (const NbtResource& r : additional) {
        if (!EncodeRecord(r, pointToQuestion, out)) {
            return false;
        }
    }
    bytes = std::move(out);
    return true;
}

bool NbtPacket::Decode(const uint8_t* p, size_t size, NbtPacket& packet) {
    if (p == nullptr || size < kHeaderSize) {
        return false;
    }
    packet = NbtPacket{};
    packet.transactionId = Get16(p);
    packet.response = (p[2] & 0x80) != 0;
    packet.opcode = (p[2] >> 3) & 0x0F;
    packet.authoritative = (p[2] & 4) != 0;
    packet.truncated = (p[2] & 2) != 0;
    packet.recursionDesired = (p[2] & 1) != 0;
    packet.recursionAvailable = (p[3] & 0x80) != 0;
    packet.broadcast = (p[3] & 0x10) != 0;
    packet.resultCode = p[3] & 0x0F;
    packet.questionCount = Get16(p + 4);
    const uint16_t answerCount = Get16(p + 6);
    const uint16_t authorityCount = Get16(p + 8);
    const uint16_t additionalCount = Get16(p + 10);

    NameReader names(p, size);
    size_t pos = kHeaderSize;
    if (packet.questionCount != 0) {
        size_t used = 0;
        if (!names.Read(pos, packet.question, used)) {
            return false;
        }
        pos += used;
        if (size - pos < 4) {
            return false;
        }
        packet.questionType = Get16(p + pos);
        packet.questionClass = Get16(p + pos + 2);
        pos += 4;
    }
    // The lists are read in wire order from the one position; bytes after the last additional
    // record are ignored.
    return ReadRecords(names, p, size, pos, answerCount, packet.answers) &&
           ReadRecords(names, p, size, pos, authorityCount, packet.authority) &&
           ReadRecords(names, p, size, pos, additionalCount, packet.additional);
}
