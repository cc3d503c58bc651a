/*
 * Converts text to and from file bytes and saves or loads whole files. Saving writes bare UTF-16LE
 * units through SaveFile. Loading reads the whole file and chooses UTF-16LE, UTF-8 or Latin-1 by
 * the bytes themselves.
 */
#include "TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include "SaveFile.h"

QByteArray TextFileBytes(const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

QString TextFromFileBytes(const QByteArray& bytes) {
    // A zero second byte means the first little-endian unit is 255 or less, so the file is taken
    // as UTF-16LE; "A" written by TextFileBytes is 41 00.
    if (bytes.size() >= 2 && bytes[1] == 0) {
        // Units are copied as they are, unpaired surrogates included: the file's text is
        // what comes back, not a repaired one.
        QString text(bytes.size() / 2, Qt::Uninitialized);
        qFromLittleEndian<char16_t>(bytes.constData(), text.size(), text.data());
        return text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    // Latin-1 maps each byte to one character, so this fallback cannot fail.
    return QString::fromLatin1(bytes);
}

bool SaveTextFile(const QString& path, const QString& text) {
    // SaveFile's result tests true on failure, as WriteAndOpenReport uses it, so it is negated.
    return !SaveFile(path, TextFileBytes(text));
}

std::optional<QString> LoadTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open gives nothing rather than part of the text.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return TextFromFileBytes(bytes);
}
