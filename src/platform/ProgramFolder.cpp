/*
 * Picks the data folder from the environment, then from portable markers beside the executable,
 * then from the user's data location, creates it and returns it cleaned and absolute.
 */
#include "ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString ExecutableFolder() {
    // /proc/self/exe works before (and without) a QCoreApplication.
    QFileInfo exe(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    return exe.absolutePath();
}

}  // namespace

QString ProgramFolder() {
    return ProgramFolderOf(ExecutableFolder());
}

QString ProgramFolderOf(const QString& executableFolder) {
    QString folder = qEnvironmentVariable("CORVINET_HOME");
    if (folder.isEmpty()) {
        const QDir exe(executableFolder);
        // The empty test matters because QDir of an empty path is the current folder, whose
        // markers must not make a copy portable.
        const bool portable = !executableFolder.isEmpty() && (exe.exists("portable") || exe.exists("Corvinet.ini"));
        folder = portable ? executableFolder
                          : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/corvinet";
    }
    QDir().mkpath(folder);
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QString ProgramFile(const QString& name) {
    return ProgramFolder() + "/" + name;
}
