#include "LinuxShell.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool LinuxShell::OpenDocument(const QString& path) {
    // As a file: URL the argument can never be taken for an option of xdg-open.
    const QString url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    return StartProgram(QStringLiteral("xdg-open"), {url});
}

bool LinuxShell::StartProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool LinuxShell::PlaySound(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) {
        return false;
    }
    // The players of PipeWire, PulseAudio and ALSA, in that order: the first two read
    // every common sound format, aplay WAV only. An absolute path can never be taken
    // for one of their options.
    for (const char* player : {"pw-play", "paplay", "aplay"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (!program.isEmpty()) {
            // A player without a sound device complains on its error channel; a sound
            // that cannot play is not worth a word on the program's terminal.
            QProcess process;
            process.setProgram(program);
            process.setArguments({info.absoluteFilePath()});
            process.setStandardInputFile(QProcess::nullDevice());
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            return process.startDetached();
        }
    }
    return false;
}

bool LinuxShell::KeepAwake() {
    if (!inhibitor_) {
        inhibitor_ = std::make_unique<IdleInhibitor>(inhibitBus_);
    }
    return inhibitor_->Hold();
}

void LinuxShell::AllowSleep() {
    if (inhibitor_) {
        inhibitor_->Release();
    }
}

// A reboot is not available yet; the callers treat a refusal like a machine without
// the feature.

bool LinuxShell::RequestReboot() {
    return false;
}
