/*
 * Runs the settings command, which has two actions. dump reads a file, parses it with the settings
 * keys, prints each section and record as indented JSON, and reports the first parse fault on
 * stderr. set checks a typed value, loads the file or its backup, stores one record and saves the
 * file encrypted. RunSettingsCommand parses the options, dispatches on the positional words, and
 * turns wrong actions or argument counts into usage errors.
 */
#include "SettingsCommand.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "SecureFile.h"
#include "SettingsKeys.h"
#include "SettingsRecord.h"
#include "SettingsStore.h"
#include "SettingsStream.h"

namespace {

const char kAbout[] =
    "dump  prints every section of a settings file (encrypted or plain) as JSON:\n"
    "      integers as numbers, strings as text, any other record as hex with its\n"
    "      type number. A damaged file is shown as far as it can be read and the\n"
    "      first fault (such as a record whose checksum fails) is reported on stderr.\n"
    "set   changes one value and saves the file encrypted, keeping the previous\n"
    "      version as FILE.bak. A damaged FILE is read from FILE.bak; a missing one\n"
    "      is created. An int VALUE is decimal or 0x hex, 0 to 4294967295. A VALUE\n"
    "      that starts with '-' goes after '--'.";

const char kExitStatus[] =
    "exit status: 0 done (dump: the file reads without fault; set: saved, or the\n"
    "value was already stored), 1 the file is missing, damaged or in use,\n"
    "2 usage error.";

// Integers of exactly 4 bytes print as numbers, strings of an even byte count as text, and
// anything else as hex. A key of odd length also gets its raw bytes as keyHex, so none of its
// bytes goes unshown.
QJsonObject RecordJson(const SettingsRecord& r, bool checksumOk) {
    QJsonObject o;
    o["key"] = SettingsRecord::FromUtf16Le(r.name);
    o["type"] = int(r.type);
    if (r.type == SettingsRecord::kInteger && r.data.size() == 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(r.data.constData());
        // Converted to double because JSON numbers are doubles; every 32-bit value fits exactly,
        // so FF FF FF FF gives 4294967295.
        o["value"] = double(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    } else if (r.type == SettingsRecord::kString && r.data.size() % 2 == 0) {
        o["value"] = SettingsRecord::FromUtf16Le(r.data);
    } else {
        o["hex"] = QString::fromLatin1(r.data.toHex());
    }
    if (r.name.size() % 2 != 0) {
        o["keyHex"] = QString::fromLatin1(r.name.toHex());
    }
    if (!checksumOk) {
        o["checksumFails"] = true;
    }
    return o;
}

int Dump(const QString& path, QTextStream& out, QTextStream& err) {
    std::optional<QByteArray> bytes = SecureFile::ReadFileBytes(path);
    if (!bytes) {
        err << "corvinet settings: cannot read " << path << "\n";
        return kExitFailed;
    }
    SettingsStream::Content content;
    SettingsStream::Failure failure;
    // Whatever sections were read are printed below even when parsing fails.
    const bool ok = SettingsStore::ParseFile(*bytes, ReadSettingsKeys(), content, &failure, true);

    QJsonArray sections;
    for (const SettingsStream::Section& s : content.sections) {
        QJsonArray records;
        for (const auto& [name, record] : s.records) {
            // Each record's checksum is compared here, so a bad record is flagged on its own.
            records.append(RecordJson(record, record.crc == record.ComputeCrc()));
        }
        QJsonObject section;
        section["name"] = SettingsRecord::FromUtf16Le(s.name);
        section["records"] = records;
        sections.append(section);
    }
    QJsonObject doc;
    doc["file"] = path;
    doc["encrypted"] = SecureFile::IsEncrypted(*bytes);
    // Flags are shown only when parsing succeeded or a fault was tied to a record, so a fault
    // before any record leaves them out.
    if (failure.recordIndex >= 0 || ok) {
        doc["flags"] = double(content.flags);
    }
    doc["sections"] = sections;
    out << QJsonDocument(doc).toJson(QJsonDocument::Indented);

    if (!failure.reason.isEmpty()) {
        err << "corvinet settings: " << path << ": " << failure.reason;
        if (failure.recordIndex >= 0) {
            // Appends, for example, " at record 3 (offset 120, section "X", key "Y")" after the
            // reason.
            err << " at record " << failure.recordIndex << " (offset " << failure.offset;
            if (!failure.sectionName.isEmpty()) {
                err << ", section \"" << SettingsRecord::FromUtf16Le(failure.sectionName) << "\"";
            }
            if (!failure.recordName.isEmpty()) {
                err << ", key \"" << SettingsRecord::FromUtf16Le(failure.recordName) << "\"";
            }
            err << ")";
        }
        err << "\n";
    }
    // The JSON is printed even on failure; only the exit status tells the two cases apart.
    return ok ? kExitOk : kExitFailed;
}

int Set(const CommandOptions& command, const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString& path = args[0];
    const QString& section = args[1];
    const QString& key = args[2];
    const QString& kind = args[3];
    const QString& text = args[4];

    QByteArray data;
    uint8_t type = 0;
    if (kind == "int") {
        bool ok = false;
        const QString digits = text.trimmed();
        qulonglong value = 0;
        // A signed decimal never sets ok, so "-1" and "+5" become usage errors.
        if (digits.startsWith("0x", Qt::CaseInsensitive)) {
            value = digits.mid(2).toULongLong(&ok, 16);
        } else if (!digits.startsWith('-') && !digits.startsWith('+')) {
            value = digits.toULongLong(&ok, 10);
        }
        // qulonglong holds more than 32 bits, so the range is checked here: 0x100000000 is
        // refused.
        if (!ok || value > 0xFFFFFFFFull) {
            return command.UsageError(err, "not an unsigned 32-bit integer: " + text);
        }
        // Stored little-endian: 258 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i) {
            data.append(char((value >> (8 * i)) & 0xFF));
        }
        type = SettingsRecord::kInteger;
    } else if (kind == "string") {
        data = SettingsRecord::Utf16Le(text);
        type = SettingsRecord::kString;
    } else {
        return command.UsageError(err, "the type is int or string, not " + kind);
    }
    // An empty key is allowed; only the section name must be non-empty.
    if (section.isEmpty() || SettingsRecord::Utf16Le(section).size() > SettingsRecord::kMaxNameBytes ||
        SettingsRecord::Utf16Le(key).size() > SettingsRecord::kMaxNameBytes ||
        data.size() > SettingsRecord::kMaxDataBytes) {
        return command.UsageError(err, "section and key names are 1 to 127 characters, values at most 65535 bytes");
    }

    SettingsStore store(ReadSettingsKeys());
    // A file that exists but reads neither itself nor from its backup is left alone:
    // writing a fresh file over it would throw away whatever it still holds.
    if (!store.Load(path, SettingsStore::kPlain) && QFileInfo::exists(path)) {
        err << "corvinet settings: cannot read " << path << " (nor " << path << ".bak); not changed\n";
        return kExitFailed;
    }
    // A store that is already dirty is still saved, so "unchanged" comes only from a clean store
    // that already holds an equal value.
    if (!store.Section(section).SetValue(key, data.constData(), size_t(data.size()), type) && !store.IsDirty()) {
        out << "unchanged\n";
        return kExitOk;
    }
    if (!store.Save(path, SettingsStore::kProgramSaveFlags)) {
        err << "corvinet settings: cannot write " << path << " (in use by another program, or not writable)\n";
        return kExitFailed;
    }
    out << "saved\n";
    return kExitOk;
}

}  // namespace

int RunSettingsCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("settings",
                           {"corvinet settings dump FILE", "corvinet settings set FILE SECTION KEY int|string VALUE"},
                           kAbout, kExitStatus);
    // A returned value ends the command with that status.
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    const QStringList words = command.Positional();
    if (words.size() == 2 && words[0] == "dump") {
        return Dump(words[1], out, err);
    }
    if (words.size() == 6 && words[0] == "set") {
        // mid(1) drops the action word, which leaves the five arguments that Set indexes 0 to 4.
        return Set(command, words.mid(1), out, err);
    }
    // Wrong actions and wrong counts get different usage messages; "set a b" gets the message
    // about set's arguments.
    if (words.isEmpty() || (words[0] != "dump" && words[0] != "set")) {
        return command.UsageError(err, words.isEmpty() ? "dump or set?" : "unknown action '" + words[0] + "'");
    }
    return command.UsageError(err,
                              words[0] == "dump" ? "dump takes one FILE" : "set takes FILE SECTION KEY TYPE VALUE");
}
