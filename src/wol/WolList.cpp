#include "WolList.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "ProgramFolder.h"

WolList::WolList(QString path) : path_(std::move(path)) {}

WolList& WolList::Instance() {
    static WolList list = [] {
        WolList loaded;
        loaded.Load();
        return loaded;
    }();
    return list;
}

QString WolList::Path() const {
    return path_.isEmpty() ? ProgramFile(kFileName) : path_;
}

bool WolList::Load() {
    entries_.clear();
    QFile file(Path());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    entries_ = Parse(file.readAll());
    return true;
}

std::vector<WolEntry> WolList::Parse(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // The piece after the last line feed is a line only when it holds something.
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    std::vector<WolEntry> entries;
    for (const QString& line : lines) {
        std::optional<WolEntry> entry = WolEntry::FromLine(line);
        if (!entry) {
            break;
        }
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const WolEntry& e) { return e.Is(entry->mac, entry->host); })) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

namespace {

// QSaveFile reports no errno of its own; the one its last system call left is the
// reason, and a failure that left none still must not read as success.
Error SaveFileError() {
    return Error::System(errno != 0 ? errno : EIO);
}

}  // namespace

Error WolList::Save() const {
    QByteArray bytes;
    for (const WolEntry& e : entries_) {
        bytes += e.ToLine().toUtf8();
    }
    // A temporary file of its own beside the list, flushed to disk and renamed over
    // the list by commit(): there is never a moment without a whole file.
    QSaveFile file(Path());
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        return SaveFileError();
    }
    errno = 0;
    // commit() also renames after a write that failed in its buffer; only flush() tells.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        const Error error = SaveFileError();
        file.cancelWriting();
        return error;
    }
    return {};
}

std::optional<WolEntry> WolList::Find(const QString& mac, const QString& host) const {
    for (const WolEntry& e : entries_) {
        if (e.Is(mac, host)) {
            return e;
        }
    }
    return std::nullopt;
}

bool WolList::AddOrUpdate(const QString& name, const QString& mac, const QString& host, const QString& mask, int port,
                          int option, bool save, Error* saveError) {
    const QString macText = WolEntry::FieldText(mac, WolEntry::kFieldWidth);
    if (macText.isEmpty()) {
        return false;
    }
    const QString hostText = WolEntry::FieldText(host, WolEntry::kFieldWidth);
    const QString maskText = WolEntry::FieldText(mask, WolEntry::kFieldWidth);
    const QString nameText = WolEntry::FieldText(name, WolEntry::kNameWidth);
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const WolEntry& e) { return e.Is(macText, hostText); });
    if (it != entries_.end()) {
        if (port > 0) {
            it->port = uint16_t(port);
        }
        if (option >= 0) {
            it->option = uint16_t(option);
        }
        if (!macText.isEmpty()) {
            it->mac = macText;
        }
        if (!hostText.isEmpty()) {
            it->host = hostText;
        }
        if (!maskText.isEmpty()) {
            it->mask = maskText;
        }
        if (!nameText.isEmpty()) {
            it->name = nameText;
        }
    } else {
        WolEntry e;
        e.name = nameText.isEmpty() ? macText : nameText;
        e.mac = macText;
        e.host = hostText;
        e.mask = maskText;
        e.port = uint16_t(std::max(port, 0));
        e.option = uint16_t(std::max(option, 0));
        entries_.push_back(std::move(e));
    }
    const Error error = save ? Save() : Error();
    if (saveError) {
        *saveError = error;
    }
    return true;
}

Error WolList::Remove(const QString& mac, const QString& host) {
    std::erase_if(entries_, [&](const WolEntry& e) { return e.Is(mac, host); });
    return Save();
}
