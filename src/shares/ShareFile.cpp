#include "ShareFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>

namespace ShareFile {

std::vector<std::optional<QString>> Lines(const QByteArray& bytes) {
    std::vector<std::optional<QString>> lines;
    for (QByteArray& line : bytes.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        // A decoder of its own per line, so one bad line does not mark the next ones. A
        // leading U+FEFF is part of the name, not a byte-order mark to drop: the file is
        // always UTF-8, and a name must read back as it was saved.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder(line);
        if (decoder.hasError()) {
            lines.emplace_back(std::nullopt);
        } else {
            lines.emplace_back(std::move(text));
        }
    }
    return lines;
}

bool IsFieldText(const QString& text) {
    return !text.contains(u'|') && !text.contains(u'\n') && !text.contains(u'\r');
}

std::optional<QByteArray> Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

Error Save(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // QSaveFile reports no errno of its own; the one its last system call left is the
    // reason, and a failure that left none still must not read as success.
    auto failure = [] { return Error::System(errno != 0 ? errno : EIO); };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        return failure();
    }
    errno = 0;
    // commit() also renames after a write that failed in its buffer; only flush() tells.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        const Error error = failure();
        file.cancelWriting();
        return error;
    }
    return {};
}

}  // namespace ShareFile
