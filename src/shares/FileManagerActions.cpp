#include "FileManagerActions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CompanionProgram.h"
#include "SaveFile.h"

namespace {

// Ours are a few hundred bytes; a larger file is someone else's and is not read whole.
constexpr qint64 kMaxOwnSize = 64 * 1024;

const char kScriptMark[] = "# X-Corvinet-Action=browse-network-shares";

// One argument of an Exec line as the desktop entry rules quote it: those rules are a
// subset of the shell's double quotes, so the same text serves the Nautilus script and
// Nemo's Exec, which is split as a shell would split it. A program path with a blank, a
// quote or a "$" then stays one argument and runs nothing else.
QString ExecArgument(const QString& argument) {
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool plain = !argument.isEmpty() && std::none_of(argument.begin(), argument.end(), [](QChar c) {
        return kReserved.contains(c) || c.unicode() < 0x20;
    });
    if (plain) {
        return argument;
    }
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

// The command line every action runs.
QString CommandLine(const QString& program) {
    return ExecArgument(program) + QStringLiteral(" share browse --window");
}

// An Exec value in a key file: "%" starts a field code there, and the key file's own
// escapes come last.
QString KeyFileExec(const QString& program) {
    QString value = CommandLine(program);
    value.replace('%', QStringLiteral("%%"));
    QString escaped;
    for (QChar c : value) {
        if (c == '\\') {
            escaped += QStringLiteral("\\\\");
        } else if (c == '\n') {
            escaped += QStringLiteral("\\n");
        } else if (c == '\t') {
            escaped += QStringLiteral("\\t");
        } else if (c == '\r') {
            escaped += QStringLiteral("\\r");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString BaseFolder() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The base-directory rules ignore a relative value.
    if (QDir::isAbsolutePath(data)) {
        return data;
    }
    return QDir::homePath() + QStringLiteral("/.local/share");
}

bool HasMarkLine(const QByteArray& content, const QByteArray& mark) {
    for (const QByteArray& line : content.split('\n')) {
        if (line.trimmed() == mark) {
            return true;
        }
    }
    return false;
}

}  // namespace

FileManagerActions::FileManagerActions(QString dataHome, QString program)
    : dataHome_(dataHome.isEmpty() ? DefaultDataHome() : std::move(dataHome)),
      program_(program.isEmpty() ? CommandProgram() : std::move(program)) {}

std::vector<FileManagerActions::File> FileManagerActions::Files() const {
    const QString exec = KeyFileExec(program_);
    const QDir data(dataHome_);
    std::vector<File> files;

    // Dolphin: a KIO service menu, offered on folders (the folder's background too) and
    // on every file, since application/octet-stream is every type's ancestor.
    files.push_back({data.filePath(QStringLiteral("kio/servicemenus/corvinet-browse-shares.desktop")),
                     QStringLiteral("[Desktop Entry]\n"
                                    "Type=Service\n"
                                    "Name=Corvinet\n"
                                    "MimeType=inode/directory;application/octet-stream;\n"
                                    "Actions=BrowseNetworkShares;\n"
                                    "%1\n"
                                    "\n"
                                    "[Desktop Action BrowseNetworkShares]\n"
                                    "Name=%2\n"
                                    "Icon=corvinet\n"
                                    "Exec=%3\n")
                         .arg(QLatin1String(kMark), QLatin1String(kActionName), exec)
                         .toUtf8(),
                     true});

    // Nautilus: its Scripts menu lists the scripts by file name.
    files.push_back({data.filePath(QStringLiteral("nautilus/scripts/")) + QLatin1String(kActionName),
                     QStringLiteral("#!/bin/sh\n"
                                    "%1\n"
                                    "exec %2\n")
                         .arg(QLatin1String(kScriptMark), CommandLine(program_))
                         .toUtf8(),
                     true});

    // Nemo: shown whatever is selected, the folder's background included.
    files.push_back({data.filePath(QStringLiteral("nemo/actions/corvinet-browse-shares.nemo_action")),
                     QStringLiteral("[Nemo Action]\n"
                                    "Name=%2\n"
                                    "Comment=Choose a network share in Corvinet and open it\n"
                                    "Exec=%3\n"
                                    "Icon-Name=corvinet\n"
                                    "Selection=any\n"
                                    "Extensions=any;\n"
                                    "%1\n")
                         .arg(QLatin1String(kMark), QLatin1String(kActionName), exec)
                         .toUtf8(),
                     false});
    return files;
}

std::vector<FileManagerActions::Failure> FileManagerActions::Install() const {
    std::vector<Failure> failures;
    for (const File& file : Files()) {
        const QFileInfo info(file.path);
        const mode_t mode = file.executable ? 0755 : 0644;
        if (info.exists() || info.isSymLink()) {
            if (!IsOurs(file.path)) {
                continue;
            }
            QFile current(file.path);
            struct stat status = {};
            if (current.open(QIODevice::ReadOnly) && current.read(kMaxOwnSize) == file.content &&
                ::stat(QFile::encodeName(file.path).constData(), &status) == 0 && (status.st_mode & 07777) == mode) {
                continue;
            }
        }
        errno = 0;
        if (!QDir().mkpath(info.absolutePath())) {
            failures.push_back({file.path, Error::System(errno != 0 ? errno : EACCES)});
            continue;
        }
        if (Error error = SaveFile(file.path, file.content)) {
            failures.push_back({file.path, error});
            continue;
        }
        if (::chmod(QFile::encodeName(file.path).constData(), mode) != 0) {
            failures.push_back({file.path, Error::LastSystemError()});
        }
    }
    return failures;
}

std::vector<FileManagerActions::Failure> FileManagerActions::Remove() const {
    std::vector<Failure> failures;
    for (const File& file : Files()) {
        if (!IsOurs(file.path)) {
            continue;
        }
        if (::unlink(QFile::encodeName(file.path).constData()) != 0 && errno != ENOENT) {
            failures.push_back({file.path, Error::LastSystemError()});
        }
    }
    return failures;
}

bool FileManagerActions::IsOurs(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxOwnSize) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray content = file.read(kMaxOwnSize);
    return HasMarkLine(content, kMark) || HasMarkLine(content, kScriptMark);
}

QString FileManagerActions::DefaultDataHome() {
    return BaseFolder();
}

QString FileManagerActions::CommandProgram() {
    // /proc/self/exe names the running program, whatever the current folder.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& candidate : {folder + "/corvinet", folder + "/../../bin/corvinet"}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable()) {
            return file.canonicalFilePath();
        }
    }
    return QStringLiteral("corvinet");
}

QString FileManagerActions::ExecBrowseWindow() {
    const QByteArray window = QFile::encodeName(FindCompanionProgram(QStringLiteral("corvinet-window")));
    if (window.isEmpty()) {
        return QStringLiteral("the window program corvinet-window is not installed");
    }
    // The launcher's XDG_ACTIVATION_TOKEN goes along in the environment: the window that
    // answers raises itself with it.
    char* const argv[] = {const_cast<char*>(window.constData()), const_cast<char*>(kWindowOption), nullptr};
    ::execv(window.constData(), argv);
    return QString::fromLocal8Bit(window) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}
