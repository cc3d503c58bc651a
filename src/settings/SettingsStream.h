#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "SettingsRecord.h"

// The plain (decrypted) settings stream: a 76-byte header, then per section a
// section-begin record, its records and a section-end record, then an end-of-file record.
class SettingsStream {
  public:
    static constexpr int kHeaderSize = 76;
    static constexpr int kAppNameSize = 64;

    struct Section {
        QByteArray name;
        SettingsRecordMap records;
    };

    // What a parse found. On failure `sections` holds what was read before the fault.
    struct Content {
        uint32_t flags = 0;
        std::vector<Section> sections;  // in file order; a repeated name appears again
    };

    struct Failure {
        QString reason;
        qsizetype offset = 0;    // of the faulty record (or of the header)
        int recordIndex = -1;    // 0 = first record after the header; -1 for the header
        QByteArray sectionName;  // empty outside a section
        QByteArray recordName;
    };

    // `appName` is ASCII, cut to 63 characters.
    static QByteArray Header(const QByteArray& appName, uint32_t flags);
    static void AppendSection(QByteArray& out, const QByteArray& name, const SettingsRecordMap& records);
    static void AppendEnd(QByteArray& out);

    // Reads a whole stream. A bad header, a short record or a checksum that does not
    // match stops the parse and returns false; with `keepGoingOnChecksum` a bad
    // checksum is only recorded in `failure` (the first one) and the parse goes on,
    // which lets a dump show everything that is still legible.
    static bool Parse(const QByteArray& stream, Content& content, Failure* failure = nullptr,
                      bool keepGoingOnChecksum = false);
};
