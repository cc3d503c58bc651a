#include "ShareEntry.h"

#include <QList>
#include <algorithm>

#include "ShareFile.h"

namespace {

// `text` cut to `width` UTF-16 units, without half of a surrogate pair at the cut: a lone
// half would be written to the UTF-8 file as a replacement character, and the name read
// back would no longer match the one the redirector holds.
QString Cut(const QString& text, qsizetype width) {
    if (text.size() <= width) {
        return text;
    }
    const qsizetype keep = text.at(width - 1).isHighSurrogate() ? width - 1 : width;
    return text.left(keep);
}

// A field as ToLine writes it, plain decimal digits, when its value is below `limit`.
std::optional<uint16_t> Number(QStringView field, uint16_t limit) {
    const bool digits = !field.isEmpty() && field.size() <= 5 &&
                        std::all_of(field.begin(), field.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits || field.toUInt() >= limit) {
        return std::nullopt;
    }
    return uint16_t(field.toUInt());
}

}  // namespace

bool ShareEntry::SetName(QString& name, const QString& text, qsizetype width) {
    if (!ShareFile::IsFieldText(text)) {
        return false;
    }
    name = Cut(text, width);
    if (status_ != StatusNew) {
        status_ = StatusChanged;
    }
    return true;
}

bool ShareEntry::SetLocalName(const QString& name) {
    return SetName(localName_, name, kLocalWidth);
}

bool ShareEntry::SetRemoteName(const QString& name) {
    return SetName(remoteName_, name, kRemoteWidth);
}

QString ShareEntry::ToLine() const {
    return localName_ + u'|' + remoteName_ + u'|' + QString::number(status_) + u'|' + QString::number(uint16_t(kind_)) +
           QStringLiteral("|\n");
}

std::optional<ShareEntry> ShareEntry::FromLine(QStringView line) {
    const QList<QStringView> fields = line.split(u'|');
    // Four fields each ended by "|" leave a fifth part: the line's rest.
    if (fields.size() < 5) {
        return std::nullopt;
    }
    const std::optional<uint16_t> status = Number(fields[2], kStatusCount);
    const std::optional<uint16_t> kind = Number(fields[3], 2);
    ShareEntry e;
    if (!status || !kind || !e.SetLocalName(fields[0].toString()) || !e.SetRemoteName(fields[1].toString())) {
        return std::nullopt;
    }
    e.status_ = Status(*status);
    e.kind_ = Kind(*kind);
    return e;
}
