#include "SshDeviceLink.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

#include "DeviceFacts.h"

namespace {

const QString kSsh = "ssh";

// The remote commands are constants; the one value that comes back, the temporary
// file's path, is checked against kTemporaryPackage before it is put into one.
const QString kCopyCommand = "t=$(mktemp /tmp/corvinet.XXXXXXXX.deb) && cat >\"$t\" && echo \"$t\"";
const QString kInstallCommand = "sudo -S -p '' apt-get install -y %1; s=$?; rm -f %1; exit $s";
const QRegularExpression kTemporaryPackage(QRegularExpression::anchoredPattern("/tmp/corvinet\\.[A-Za-z0-9]{8}\\.deb"));

// ssh's own failures end with 255; these say the device was reached and turned us away,
// so waiting longer would not help. Anything else (no route, refused, timed out) means
// the device is not there yet.
const QStringList kRefusals = {"Host key verification failed", "REMOTE HOST IDENTIFICATION HAS CHANGED",
                               "Permission denied", "Too many authentication failures"};
constexpr int kSshFailure = 255;
constexpr int kShownLines = 12;

QString LastLines(const QByteArray& output) {
    QStringList lines = QString::fromUtf8(output).trimmed().split('\n');
    return lines.mid(std::max<qsizetype>(0, lines.size() - kShownLines)).join('\n');
}

}  // namespace

SshDeviceLink::SshDeviceLink(DeviceAddress address, QStringList options)
    : address_(std::move(address)), options_(std::move(options)) {}

SshDeviceLink::~SshDeviceLink() {
    if (probe_) {
        probe_->kill();
        probe_->waitForFinished();
    }
}

bool SshDeviceLink::ClientPresent() {
    return !QStandardPaths::findExecutable(kSsh).isEmpty();
}

QStringList SshDeviceLink::Arguments(const QString& remoteCommand) const {
    return options_ +
           QStringList{"-o", "BatchMode=yes", "-o", "ConnectTimeout=3", "-o", "StrictHostKeyChecking=accept-new",
                       // A device that vanishes mid-way ends the call instead of hanging it.
                       "-o", "ServerAliveInterval=5", "-o", "ServerAliveCountMax=3", "-p",
                       QString::number(address_.port), "-l", address_.user, "--", address_.host, remoteCommand};
}

bool SshDeviceLink::Start() {
    if (!address_.IsValid()) {
        return false;
    }
    probe_ = std::make_unique<QProcess>();
    probe_->setProgram(kSsh);
    probe_->setArguments(Arguments("true"));
    probe_->setStandardInputFile(QProcess::nullDevice());
    probe_->start();
    return probe_->waitForStarted();
}

Connection SshDeviceLink::State() {
    if (state_ != Connection::Waiting || !probe_) {
        return state_;
    }
    // A wait of 0 ms: notices the end without an event loop and never blocks.
    if (probe_->state() != QProcess::NotRunning && !probe_->waitForFinished(0)) {
        return Connection::Waiting;
    }
    if (probe_->exitStatus() == QProcess::CrashExit || probe_->error() == QProcess::FailedToStart) {
        state_ = Connection::Abandoned;
    } else if (probe_->exitCode() == 0) {
        state_ = Connection::Connected;
    } else if (probe_->exitCode() != kSshFailure) {
        state_ = Connection::Failed;
    } else {
        const QString said = QString::fromUtf8(probe_->readAllStandardError());
        if (std::any_of(kRefusals.begin(), kRefusals.end(), [&](const QString& r) { return said.contains(r); })) {
            state_ = Connection::Failed;
        } else if (!Start()) {
            state_ = Connection::Abandoned;
        }
    }
    return state_;
}

bool SshDeviceLink::Run(QProcess& process, const QString& remoteCommand, const QByteArray& input) {
    process.start(kSsh, Arguments(remoteCommand));
    if (!process.waitForStarted()) {
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit;
}

std::optional<QString> SshDeviceLink::Detect() {
    QProcess process;
    if (!Run(process, kDetectCommand, {}) || process.exitCode() == kSshFailure) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

InstallResult SshDeviceLink::Install(const QString& package, const QString& password) {
    InstallResult result;
    QFile file(package);
    if (!file.open(QIODevice::ReadOnly)) {
        result.output = file.errorString();
        return result;
    }
    QProcess copy;
    const bool copied = Run(copy, kCopyCommand, file.readAll()) && copy.exitCode() == 0;
    const QString temporary = QString::fromUtf8(copy.readAllStandardOutput()).trimmed();
    if (!copied || !kTemporaryPackage.match(temporary).hasMatch()) {
        result.output = LastLines(copy.readAllStandardError());
        return result;
    }
    result.copied = true;

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    if (Run(install, kInstallCommand.arg(temporary), password.toUtf8() + '\n')) {
        result.status = install.exitCode();
    }
    result.output = LastLines(install.readAll());
    return result;
}
