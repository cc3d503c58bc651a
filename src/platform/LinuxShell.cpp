#include "LinuxShell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <atomic>

namespace {

QString FileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

bool XdgOpen(const QString& path) {
    // As a file: URL the argument can never be taken for an option of xdg-open.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {FileUrl(path)});
}

QString UniqueSessionConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("corvinet-shell-%1").arg(next++);
}

}  // namespace

LinuxShell::LinuxShell(QString inhibitBus, QString sessionBus)
    : inhibitBus_(std::move(inhibitBus)), sessionBus_(std::move(sessionBus)) {}

LinuxShell::~LinuxShell() {
    if (!sessionConnection_.isEmpty()) {
        QDBusConnection::disconnectFromBus(sessionConnection_);
    }
}

bool LinuxShell::OpenDocument(const QString& path) {
    return XdgOpen(path);
}

bool LinuxShell::OpenFolder(const QString& path) {
    // xdg-open hands a folder to whatever the desktop associates with folders, which may
    // be an archive manager or a terminal; the FileManager1 interface reaches the file
    // manager itself, and most desktops' file managers offer it (activated on demand).
    const QString folder = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!sessionBus_.isEmpty()) {
        if (sessionConnection_.isEmpty()) {
            sessionConnection_ = UniqueSessionConnectionName();
            QDBusConnection::connectToBus(sessionBus_, sessionConnection_);
        }
        bus = QDBusConnection(sessionConnection_);
    }
    if (!bus.isConnected()) {
        return XdgOpen(folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    call << QStringList{FileUrl(folder)} << QString();
    // The answer may take a while (a file manager started for the call), so the window's
    // thread does not wait for it. Nobody offering the name is an error from the bus
    // itself, as is a file manager that fails. The fallback keeps only the folder, not
    // this shell, since the answer may arrive after the shell has gone.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        if (answer->isError()) {
            XdgOpen(folder);
        }
    });
    return true;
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
