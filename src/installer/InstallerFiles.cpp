/*
 * Finds the installer's folder and reads the text files that lie beside the program.
 */
#include "InstallerFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

QString InstallerFolderOf(const QString& programPath) {
    const qsizetype slash = programPath.lastIndexOf('/');
    // "/media/stick/installer" gives "/media/stick/"; a path without any slash comes back
    // unchanged.
    return slash < 0 ? programPath : programPath.left(slash + 1);
}

QString InstallerFolder() {
    return InstallerFolderOf(QCoreApplication::applicationFilePath());
}

QString DecodeInstallerText(const QByteArray& bytes) {
    // Stateful: an incomplete sequence at the end (the size limit cut it) stays pending
    // instead of counting as invalid.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence anywhere makes the whole text Latin-1, which can decode any bytes.
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    return text.replace("\r\n", "\n");
}

QString ReadInstallerText(const QString& folder, const QString& name) {
    QFile file(folder + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Only the first kInstallerTextLimit bytes are read, so at most 1 MiB is shown even from a
    // larger file.
    return DecodeInstallerText(file.read(kInstallerTextLimit));
}

QStringList InstallerFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files);
}
