#include "SshDeviceLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>

#include "DeviceFacts.h"

namespace {

const QString kSsh = "ssh";
const QString kKeyscan = "ssh-keyscan";
const QString kKeygen = "ssh-keygen";

// The remote commands are constants; the one value that comes back, the temporary
// file's path, is checked against kTemporaryPackage before it is put into one.
const QString kCopyCommand = "t=$(mktemp /tmp/corvinet.XXXXXXXX.deb) && cat >\"$t\" && echo \"$t\"";
// The password goes to sudo alone: `sudo -S -v` reads it from standard input and keeps the
// credential, then apt-get runs under `sudo -n` with standard input from /dev/null, so
// neither apt-get nor a package script it starts can read the password. `sudo -k` first
// makes sudo check the password even when a credential is still kept; it goes alone
// because `-k` given with `-v` checks the password but keeps nothing, and `sudo -n` would
// then refuse. Standard output carries only kValidated, which tells a refused password
// from a failed installation; what apt-get prints goes to standard error.
const QString kInstallCommand =
    "sudo -k; sudo -S -p '' -v && echo validated && sudo -n apt-get install -y %1 </dev/null >&2; s=$?; "
    "rm -f %1; exit $s";
const QString kValidated = "validated";
const QRegularExpression kTemporaryPackage(QRegularExpression::anchoredPattern("/tmp/corvinet\\.[A-Za-z0-9]{8}\\.deb"));

// ssh's own failures end with 255; these say the device was reached and turned us away,
// so waiting longer would not help. Anything else (no route, refused, timed out) means
// the device is not there yet.
const QStringList kRefusals = {"Host key verification failed", "REMOTE HOST IDENTIFICATION HAS CHANGED",
                               "Permission denied", "Too many authentication failures"};
// ssh's words under strict checking for a device whose key type has no key in the known
// hosts ("No ED25519 host key is known for ..."); a changed key has words of its own.
const QString kUnknownHostKey = "host key is known for";
constexpr int kSshFailure = 255;
constexpr int kShownLines = 12;
// How soon a Cancel from another thread kills the program waited for.
constexpr int kCancelCheckMs = 50;

// A line of ssh-keyscan's output as the known-hosts file takes it: the device's name, the
// key type, the key. Nothing else (markers, other names, options) ever reaches that file.
const QRegularExpression kKeyLine(QRegularExpression::anchoredPattern(
    "(\\S+) (?:ssh-ed25519|ecdsa-sha2-nistp(?:256|384|521)|ssh-rsa) [A-Za-z0-9+/]+={0,2}"));

QString LastLines(const QByteArray& output) {
    QStringList lines = QString::fromUtf8(output).trimmed().split('\n');
    return lines.mid(std::max<qsizetype>(0, lines.size() - kShownLines)).join('\n');
}

// The device's name in known-hosts files, as ssh looks it up and ssh-keyscan writes it.
QString KnownHostsName(const DeviceAddress& address) {
    return address.port == 22 ? address.host : QString("[%1]:%2").arg(address.host, QString::number(address.port));
}

// ssh splits option values at blanks and expands "%" tokens: the path goes quoted.
QString SshOptionPath(QString path) {
    path.replace('\\', "\\\\").replace('"', "\\\"").replace('%', "%%");
    return '"' + path + '"';
}

QByteArray KeyLines(const QByteArray& scanned, const QString& name) {
    QByteArray lines;
    for (const QByteArray& line : scanned.split('\n')) {
        const QRegularExpressionMatch match = kKeyLine.match(QString::fromUtf8(line));
        if (match.hasMatch() && match.captured(1).compare(name, Qt::CaseInsensitive) == 0) {
            lines += line + '\n';
        }
    }
    return lines;
}

// Appends `lines` to the known-hosts file, making it (and its folder) private to the user
// when it is new.
bool AppendKnownHosts(const QString& path, const QByteArray& lines) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return false;
    }
    QFile file(path);
    // A last line without its end would run into the first new one.
    const bool openEnd =
        file.open(QIODevice::ReadOnly) && file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n";
    file.close();
    const QByteArray text = (openEnd ? "\n" : "") + lines;
    return file.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner) &&
           file.write(text) == text.size() && file.flush();
}

}  // namespace

SshDeviceLink::SshDeviceLink(DeviceAddress address, QString knownHosts, QStringList options)
    : address_(std::move(address)), knownHosts_(std::move(knownHosts)), options_(std::move(options)) {}

SshDeviceLink::~SshDeviceLink() {
    if (probe_) {
        probe_->kill();
        probe_->waitForFinished();
    }
}

QString SshDeviceLink::UserKnownHosts() {
    return QDir::homePath() + "/.ssh/known_hosts";
}

bool SshDeviceLink::ClientPresent() {
    const QStringList programs = {kSsh, kKeyscan, kKeygen};
    return std::none_of(programs.begin(), programs.end(),
                        [](const QString& program) { return QStandardPaths::findExecutable(program).isEmpty(); });
}

QStringList SshDeviceLink::Arguments(const QString& remoteCommand) const {
    return options_ +
           QStringList{"-o", "BatchMode=yes", "-o", "ConnectTimeout=3",
                       // Only keys in this one file are trusted, and ssh never adds one there itself.
                       "-o", "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + SshOptionPath(knownHosts_),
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
        if (said.contains(kUnknownHostKey)) {
            // A device already known by a key of another type that now shows only a new
            // one is no first contact: that is refused as a changed key is. (A quick
            // look-up in a local file.)
            QProcess lookup;
            state_ = RunLocal(lookup, kKeygen, {"-F", KnownHostsName(address_), "-f", knownHosts_})
                         ? Connection::Failed
                         : Connection::UnknownHostKey;
        } else if (std::any_of(kRefusals.begin(), kRefusals.end(),
                               [&](const QString& r) { return said.contains(r); })) {
            state_ = Connection::Failed;
        } else if (!Start()) {
            state_ = Connection::Abandoned;
        }
    }
    return state_;
}

bool SshDeviceLink::RunLocal(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return Finish(process) && process.exitCode() == 0;
}

bool SshDeviceLink::Finish(QProcess& process) {
    // The wait goes in steps so that a Cancel is seen; the kill is made here, on the
    // thread that owns the process (QProcess is not thread-safe).
    while (!process.waitForFinished(kCancelCheckMs)) {
        if (process.state() == QProcess::NotRunning) {
            return false;
        }
        if (cancelled_) {
            process.kill();
            process.waitForFinished();
            return false;
        }
    }
    return process.exitStatus() == QProcess::NormalExit;
}

void SshDeviceLink::Cancel() {
    cancelled_ = true;
}

std::optional<HostKeys> SshDeviceLink::ScanHostKeys() {
    if (cancelled_) {
        return std::nullopt;
    }
    // ssh-keyscan gives up on a silent device after its own time-out (5 s).
    QProcess scan;
    RunLocal(scan, kKeyscan, {"-p", QString::number(address_.port), "-t", "ed25519,ecdsa,rsa", "--", address_.host});
    HostKeys keys;
    keys.lines = KeyLines(scan.readAllStandardOutput(), KnownHostsName(address_));
    if (keys.lines.isEmpty()) {
        return std::nullopt;
    }
    // The fingerprints come from the very lines that are stored once the user trusts them.
    QTemporaryFile file;
    if (!file.open() || file.write(keys.lines) != keys.lines.size() || !file.flush()) {
        return std::nullopt;
    }
    QProcess keygen;
    if (!RunLocal(keygen, kKeygen, {"-E", "sha256", "-l", "-f", file.fileName()})) {
        return std::nullopt;
    }
    keys.fingerprints = QString::fromUtf8(keygen.readAllStandardOutput()).trimmed();
    // A line ssh-keygen passed over would be stored without the user having seen it.
    if (keys.fingerprints.count('\n') + 1 != keys.lines.count('\n')) {
        return std::nullopt;
    }
    return keys;
}

Connection SshDeviceLink::TrustHostKeys(const HostKeys& keys) {
    if (cancelled_) {
        return Connection::Failed;
    }
    QProcess probe;
    const bool reached = AppendKnownHosts(knownHosts_, keys.lines) && Run(probe, "true", {}) && probe.exitCode() == 0;
    state_ = reached ? Connection::Connected : Connection::Failed;
    return state_;
}

bool SshDeviceLink::Run(QProcess& process, const QString& remoteCommand, const QByteArray& input) {
    process.start(kSsh, Arguments(remoteCommand));
    if (!process.waitForStarted()) {
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    return Finish(process);
}

std::optional<QString> SshDeviceLink::Detect() {
    if (cancelled_) {
        return std::nullopt;
    }
    QProcess process;
    if (!Run(process, kDetectCommand, {}) || process.exitCode() == kSshFailure) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

InstallResult SshDeviceLink::Install(const QString& package, const QString& password) {
    InstallResult result;
    if (cancelled_) {
        return result;
    }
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
    if (cancelled_) {
        return result;  // cancelled as the copy ended: no apt-get starts
    }

    QProcess install;
    if (Run(install, kInstallCommand.arg(temporary), password.toUtf8() + '\n')) {
        result.authorised = QString::fromUtf8(install.readAllStandardOutput()).split('\n').contains(kValidated);
        if (result.authorised) {
            result.status = install.exitCode();
        }
    }
    result.output = LastLines(install.readAllStandardError());
    return result;
}
