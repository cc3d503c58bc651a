#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <map>

// One record of the settings file, as it sits on disk and in memory. Names and string
// values are UTF-16LE bytes; the head is 8 bytes (crc, type, name length, data length).
struct SettingsRecord {
    enum Type : uint8_t { kSectionBegin = 1, kSectionEnd = 2, kInteger = 4, kString = 5, kEndOfFile = 6 };

    static constexpr int kHeadSize = 8;
    // The on-disk length fields are 8 and 16 bits wide.
    static constexpr int kMaxNameBytes = 0xFF;
    static constexpr int kMaxDataBytes = 0xFFFF;

    uint32_t crc = 0;
    uint8_t type = 0;
    QByteArray name;
    QByteArray data;

    // CRC-32, polynomial 0x04C11DB7, MSB first, initial value 0, no reflection and no
    // final inversion, over the head with a zero crc field, then the name, then the data.
    uint32_t ComputeCrc() const;
    // Appends the head, name and data, with a freshly computed crc.
    void AppendTo(QByteArray& out) const;
    // Reads one record at `offset`; false when fewer bytes remain than the record needs.
    // `crc` keeps the stored checksum, so the caller can compare it with ComputeCrc().
    static bool ReadFrom(const QByteArray& in, qsizetype& offset, SettingsRecord& record);

    static QByteArray Utf16Le(const QString& text);
    // An odd trailing byte is dropped.
    static QString FromUtf16Le(const QByteArray& bytes);
};

// Key (and section) order of the file: shorter names first, then byte-wise, so "9"
// comes before "10".
struct SettingsKeyLess {
    bool operator()(const QByteArray& a, const QByteArray& b) const {
        if (a.size() != b.size()) {
            return a.size() < b.size();
        }
        return std::memcmp(a.constData(), b.constData(), size_t(a.size())) < 0;
    }
};

// A section's records by name bytes, in file order.
using SettingsRecordMap = std::map<QByteArray, SettingsRecord, SettingsKeyLess>;

// The CRC above over any bytes, continuing from `crc`.
uint32_t SettingsCrc(uint32_t crc, const void* data, size_t size);
