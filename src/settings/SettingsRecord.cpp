/*
 * Encodes and decodes single settings records: a little-endian 8-byte head (crc, type, name
 * length, data length), then the name bytes, then the data bytes. The checksum is computed over a
 * head whose crc field is zero, so AppendTo and a reader comparing ReadFrom's stored crc with
 * ComputeCrc() hash the same bytes. Strings are turned into UTF-16LE code units byte by byte,
 * whatever the host byte order.
 */
#include "SettingsRecord.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // The byte goes into the top 8 bits because the CRC runs MSB first. Each of the 8 shifts
        // folds in the polynomial when a set bit falls out of the top.
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : c << 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void Put16(char* at, uint16_t v) {
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}

void Put32(char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = char((v >> (8 * i)) & 0xFF);
    }
}

uint32_t Get32(const char* at) {
    const auto* b = reinterpret_cast<const uint8_t*>(at);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

uint32_t SettingsCrc(uint32_t crc, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        // Table step: the crc's top byte XOR the input byte picks the entry, which is XORed into
        // the crc shifted left by one byte.
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ p[i]) & 0xFF];
    }
    return crc;
}

uint32_t SettingsRecord::ComputeCrc() const {
    char head[kHeadSize] = {};
    head[4] = char(type);
    // The casts cut lengths to the 8- and 16-bit fields. SettingsSection::SetValue rejects longer
    // names and data before a record is built.
    head[5] = char(uint8_t(name.size()));
    Put16(head + 6, uint16_t(data.size()));
    uint32_t c = SettingsCrc(0, head, kHeadSize);
    c = SettingsCrc(c, name.constData(), size_t(name.size()));
    return SettingsCrc(c, data.constData(), size_t(data.size()));
}

void SettingsRecord::AppendTo(QByteArray& out) const {
    char head[kHeadSize];
    Put32(head, ComputeCrc());
    head[4] = char(type);
    head[5] = char(uint8_t(name.size()));
    Put16(head + 6, uint16_t(data.size()));
    out.append(head, kHeadSize);
    out.append(name);
    out.append(data);
}

bool SettingsRecord::ReadFrom(const QByteArray& in, qsizetype& offset, SettingsRecord& record) {
    // A negative offset, or fewer than 8 bytes left, fails before the head is touched.
    if (offset < 0 || in.size() - offset < kHeadSize) {
        return false;
    }
    const char* head = in.constData() + offset;
    const qsizetype nameSize = uint8_t(head[5]);
    // The data length is read little-endian: head[6] = 0x10 and head[7] = 0x01 give 0x0110, which
    // is 272 bytes.
    const qsizetype dataSize = uint8_t(head[6]) | uint8_t(head[7]) << 8;
    // Checked against what remains rather than by adding to offset. On failure neither offset nor
    // record has been changed.
    if (in.size() - offset - kHeadSize < nameSize + dataSize) {
        return false;
    }
    record.crc = Get32(head);
    record.type = uint8_t(head[4]);
    record.name = in.mid(offset + kHeadSize, nameSize);
    record.data = in.mid(offset + kHeadSize + nameSize, dataSize);
    offset += kHeadSize + nameSize + dataSize;
    return true;
}

QByteArray SettingsRecord::Utf16Le(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QString SettingsRecord::FromUtf16Le(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size() / 2);
    // `i + 1 < size` drops an odd last byte: 5 bytes give 2 characters.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        out.append(QChar(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)));
    }
    return out;
}
