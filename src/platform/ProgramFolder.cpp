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
    QString folder = qEnvironmentVariable("CORVINET_HOME");
    if (folder.isEmpty()) {
        QString exeFolder = ExecutableFolder();
        if (!exeFolder.isEmpty() && QFileInfo(exeFolder).isWritable()) {
            folder = exeFolder;
        } else {
            folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/corvinet";
        }
    }
    QDir().mkpath(folder);
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QString ProgramFile(const QString& name) {
    return ProgramFolder() + "/" + name;
}
