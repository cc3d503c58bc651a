/*
 * Builds and parses the plain settings stream. It is a fixed header with magic, version,
 * application name and save flags, then sections each framed by a begin record carrying the
 * section name and an end record, then an end-of-file record. Writing is Header, one AppendSection
 * per section, then AppendEnd. Parse turns the stream back into Content and reports the first
 * problem in Failure, with its offset, record index and section name.
 */
#include "SettingsStream.h"

namespace {

constexpr uint16_t kHeaderMagic = 0x0048;  // 'H'
constexpr uint16_t kHeaderVersion = 1;
constexpr uint16_t kHeaderThird = 12;
constexpr int kFlagsOffset = 72;

uint16_t Get16(const QByteArray& b, int at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void Put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.append(char((v >> (8 * i)) & 0xFF));
    }
}

// Marker records carry no data, and the end markers carry no name either. Their crc is filled in
// by AppendTo.
SettingsRecord Marker(uint8_t type, const QByteArray& name = {}) {
    SettingsRecord r;
    r.type = type;
    r.name = name;
    return r;
}

}  // namespace

QByteArray SettingsStream::Header(const QByteArray& appName, uint32_t flags) {
    QByteArray out;
    out.reserve(kHeaderSize);
    Put16(out, kHeaderMagic);
    Put16(out, kHeaderVersion);
    Put16(out, kHeaderThird);
    Put16(out, 0);
    // Cut to one byte short of the field so that at least one zero byte follows the name, then
    // padded with zeros to exactly kAppNameSize.
    QByteArray name = appName.left(kAppNameSize - 1);
    name.append(kAppNameSize - name.size(), '\0');
    out.append(name);
    Put32(out, flags);
    return out;
}

void SettingsStream::AppendSection(QByteArray& out, const QByteArray& name, const SettingsRecordMap& records) {
    Marker(SettingsRecord::kSectionBegin, name).AppendTo(out);
    for (const auto& [key, record] : records) {
        record.AppendTo(out);
    }
    Marker(SettingsRecord::kSectionEnd).AppendTo(out);
}

void SettingsStream::AppendEnd(QByteArray& out) {
    Marker(SettingsRecord::kEndOfFile).AppendTo(out);
}

bool SettingsStream::Parse(const QByteArray& stream, Content& content, Failure* failure, bool keepGoingOnChecksum) {
    Failure local;
    Failure& f = failure ? *failure : local;
    f = Failure{};
    content = Content{};

    // Only the magic and the version are checked. The third field and the application name are not
    // read back.
    if (stream.size() < kHeaderSize || Get16(stream, 0) != kHeaderMagic || Get16(stream, 2) != kHeaderVersion) {
        f.reason = "not a settings file (bad header)";
        return false;
    }
    content.flags = uint32_t(uint8_t(stream[kFlagsOffset])) | uint32_t(uint8_t(stream[kFlagsOffset + 1])) << 8 |
                    uint32_t(uint8_t(stream[kFlagsOffset + 2])) << 16 |
                    uint32_t(uint8_t(stream[kFlagsOffset + 3])) << 24;

    qsizetype offset = kHeaderSize;
    int index = 0;
    Section* section = nullptr;
    bool checksumFailed = false;
    // Every record either ends the parse or moves `offset` forward by at least the head
    // size, so the loop ends on any input.
    for (;; ++index) {
        const qsizetype at = offset;
        SettingsRecord record;
        // When a record is cut off by the end of the stream, Failure points at the position where
        // that record starts.
        if (!SettingsRecord::ReadFrom(stream, offset, record)) {
            f.reason = "the file ends inside a record";
            f.offset = at;
            f.recordIndex = index;
            f.sectionName = section ? section->name : QByteArray();
            return false;
        }
        // Only the first bad checksum is recorded. With keepGoingOnChecksum the parse goes on so
        // that the remaining records are collected, but the final result is still false.
        if (record.crc != record.ComputeCrc() && !checksumFailed) {
            checksumFailed = true;
            f.reason = "checksum fails";
            f.offset = at;
            f.recordIndex = index;
            f.sectionName = section ? section->name : QByteArray();
            f.recordName = record.name;
            if (!keepGoingOnChecksum) {
                return false;
            }
        }
        // Inside a section, every record other than a section end is stored, whatever its type.
        // For a repeated key, the later record wins.
        if (section) {
            if (record.type == SettingsRecord::kSectionEnd) {
                section = nullptr;
            } else {
                const QByteArray key = record.name;
                section->records.insert_or_assign(key, std::move(record));
            }
        } else if (record.type == SettingsRecord::kSectionBegin && !record.name.isEmpty()) {
            content.sections.push_back({record.name, {}});
            section = &content.sections.back();
        } else {
            // Anything else between sections ends the settings (normally the end-of-file record).
            return !checksumFailed;
        }
    }
}
