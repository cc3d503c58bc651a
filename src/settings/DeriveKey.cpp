/*
 * Derives key bytes from a name and a password by hashing a 512-byte buffer with MD5 again and
 * again. The buffer is filled with kFill, and both texts are written over its start. After each
 * 16-byte digest, every 32-bit word is incremented so that the next digest differs.
 */
#include "DeriveKey.h"

#include <nettle/md5.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr int kBufferSize = 512;
constexpr int kWords = kBufferSize / 4;
constexpr int kMaxUnits = 128;
constexpr uint32_t kFill = 0x5A3C96E1;

uint32_t GetWord(const std::array<uint8_t, kBufferSize>& b, int w) {
    const uint8_t* p = b.data() + 4 * w;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(std::array<uint8_t, kBufferSize>& b, int w, uint32_t v) {
    uint8_t* p = b.data() + 4 * w;
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}

// Writes up to kMaxUnits code units little-endian at `unit`; returns the next unit.
int PutText(std::array<uint8_t, kBufferSize>& b, int unit, const QString& text) {
    // With both texts clamped to 128 units, the name ends at unit 256 at most, which is byte 512,
    // the end of the buffer.
    const int count = int(std::min<qsizetype>(text.size(), kMaxUnits));
    for (int i = 0; i < count; ++i, ++unit) {
        const char16_t c = text[i].unicode();
        b[size_t(2 * unit)] = uint8_t(c & 0xFF);
        b[size_t(2 * unit + 1)] = uint8_t(c >> 8);
    }
    return unit;
}

}  // namespace

QByteArray DeriveKey(const QString& name, const QString& password, int length) {
    if (name.isEmpty() || length <= 0) {
        return {};
    }
    std::array<uint8_t, kBufferSize> buffer;
    for (int w = 0; w < kWords; ++w) {
        PutWord(buffer, w, kFill);
    }
    // The name starts where the password ended; an empty password puts the name at byte 0.
    PutText(buffer, PutText(buffer, 0, password), name);

    QByteArray out;
    out.reserve(length + MD5_DIGEST_SIZE);
    // For a length of 20, two digests (32 bytes) are made, and the result is then truncated to 20
    // bytes.
    while (out.size() < length) {
        md5_ctx ctx;
        md5_init(&ctx);
        md5_update(&ctx, buffer.size(), buffer.data());
        uint8_t digest[MD5_DIGEST_SIZE];
        md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
        out.append(reinterpret_cast<const char*>(digest), MD5_DIGEST_SIZE);
        for (int w = 0; w < kWords; ++w) {
            // Each unsigned word wraps to 0 past 0xFFFFFFFF.
            PutWord(buffer, w, GetWord(buffer, w) + 1);
        }
    }
    out.truncate(length);
    return out;
}
