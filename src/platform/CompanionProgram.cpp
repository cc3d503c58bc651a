/*
 * Looks for a companion executable beside the real program binary, then in ../libexec/corvinet,
 * and returns its resolved path or empty.
 */
#include "CompanionProgram.h"

#include <QFileInfo>

QString FindCompanionProgram(const QString& name) {
    // /proc/self/exe works before (and without) a QCoreApplication.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& candidate : {folder + "/" + name, folder + "/../libexec/corvinet/" + name}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable()) {
            return file.canonicalFilePath();
        }
    }
    return {};
}
