#include "LinuxShell.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool LinuxShell::OpenDocument(const QString& path) {
    // As a file: URL the argument can never be taken for an option of xdg-open.
    const QString url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    return StartProgram(QStringLiteral("xdg-open"), {url});
}

bool LinuxShell::StartProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

// Sound output, idle inhibition and reboot are not available yet; the callers treat a
// refusal like a machine without the feature.
bool LinuxShell::PlaySound(const QString&) {
    return false;
}

bool LinuxShell::KeepAwake() {
    return false;
}

bool LinuxShell::RequestReboot() {
    return false;
}
