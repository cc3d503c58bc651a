#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Small file helpers shared by the settings tests.
inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The settings CRC computed bit by bit, independently of the table-driven one.
inline uint32_t ReferenceCrc(const QByteArray& bytes) {
    uint32_t crc = 0;
    for (char ch : bytes) {
        crc ^= uint32_t(uint8_t(ch)) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

inline QByteArray Le32(uint32_t v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i) {
        b.append(char((v >> (8 * i)) & 0xFF));
    }
    return b;
}

inline QByteArray Utf16(const char* ascii) {
    QByteArray b;
    for (const char* p = ascii; *p; ++p) {
        b.append(*p);
        b.append('\0');
    }
    return b;
}

// One record as the format lays it out, with its checksum from ReferenceCrc.
inline QByteArray ReferenceRecord(uint8_t type, const QByteArray& name, const QByteArray& data) {
    QByteArray head;
    head.append(4, '\0');
    head.append(char(type));
    head.append(char(name.size()));
    head.append(char(data.size() & 0xFF));
    head.append(char(data.size() >> 8));
    const uint32_t crc = ReferenceCrc(head + name + data);
    return Le32(crc) + head.mid(4) + name + data;
}
