// corvinet-redir: the user's share redirector. It holds the SMB connections of the
// user's session (the passwords only in its memory), serves the NETWORK folder and answers
// corvinet and corvinet-window on its control socket. Started by the systemd user unit at
// login, or by the programs when the socket does not answer; one per user (the lock in
// its runtime folder). It ends on SIGTERM or SIGINT, on a client's "quit" (a restart that
// applies the client settings), and when its runtime folder goes (logind removes it once
// the user's last session ends). The client settings (RedirProtocol::ClientSettingsPath)
// are read once, at the start.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ControlServer.h"
#include "RedirProtocol.h"
#include "RedirService.h"
#include "ShareConnections.h"

namespace {

constexpr int kFolderCheckSeconds = 30;
constexpr int kLockWaitSeconds = 10;

// The runtime folder, made 0700 and checked to be the user's own: a folder of another
// user's would let them replace the socket.
bool MakeRuntimeFolder(const QByteArray& folder) {
    if (mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        fprintf(stderr, "corvinet-redir: %s: %s\n", folder.constData(), strerror(errno));
        return false;
    }
    struct stat info {};
    if (lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        chmod(folder.constData(), 0700) != 0) {
        fprintf(stderr, "corvinet-redir: %s is not a folder of this user's\n", folder.constData());
        return false;
    }
    return true;
}

// True while `lock` is still the lock file at `path`: when the runtime folder was removed
// (and perhaps made again for a new session), this daemon is no longer the user's one.
bool StillOurs(int lock, const QByteArray& path) {
    struct stat held {};
    struct stat named {};
    return fstat(lock, &held) == 0 && stat(path.constData(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

// Whether a daemon listens on the control socket.
bool ControlAnswers() {
    const QByteArray path = QFile::encodeName(RedirProtocol::ControlSocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answers = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return answers;
}

// The client settings go to libsmbclient's sessions from a copy made of the
// four checked values alone: the user's file may hold anything. A failure costs only the
// settings, so it is logged and the daemon goes on with the library's own configuration.
ShareService::ClientSettings LoadClientSettings() {
    ShareService::ClientSettings settings;
    if (const Error error = RedirProtocol::ReadClientSettings(RedirProtocol::ClientSettingsPath(), settings)) {
        fprintf(stderr, "corvinet-redir: %s: %s\n", qPrintable(RedirProtocol::ClientSettingsPath()),
                strerror(error.code()));
    }
    QSaveFile copy(RedirProtocol::LoadedClientSettingsPath());
    const QByteArray text = RedirProtocol::FormatClientSettings(settings);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size() || !copy.commit()) {
        fprintf(stderr, "corvinet-redir: %s: %s\n", qPrintable(copy.fileName()), qPrintable(copy.errorString()));
    } else if (const int error = LoadClientConfiguration(QFile::encodeName(copy.fileName()).toStdString())) {
        fprintf(stderr, "corvinet-redir: %s: %s\n", qPrintable(copy.fileName()), strerror(-error));
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that every thread inherits the mask and only the wait
    // below takes these signals.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, s);
    }
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);  // for QProcess (fusermount3); no event loop runs

    const QByteArray folder = QFile::encodeName(RedirProtocol::RuntimeFolder());
    const QByteArray lockPath = QFile::encodeName(RedirProtocol::LockFilePath());
    if (!MakeRuntimeFolder(folder)) {
        return 1;
    }
    const int lock = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        fprintf(stderr, "corvinet-redir: %s: %s\n", lockPath.constData(), strerror(errno));
        return 1;
    }
    // A daemon that is ending holds the lock while it closes its connections; one that
    // answers holds it for good, and this start (a race of two clients) is no error.
    int waited = 0;
    while (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (waited++ == kLockWaitSeconds * 10 || ControlAnswers()) {
            return 0;
        }
        usleep(100000);
    }

    const ShareService::ClientSettings settings = LoadClientSettings();
    ShareConnections connections;
    connections.SetDomain(settings.domain);
    // The signal the wait below takes: the quit is answered first, then ends the daemon.
    RedirService service(connections, [] { kill(getpid(), SIGTERM); });
    service.Start();
    ControlServer control(service);
    if (const int error = control.Listen(RedirProtocol::ControlSocketPath())) {
        fprintf(stderr, "corvinet-redir: control socket: %s\n", strerror(error));
        service.Stop();
        return 1;
    }

    const timespec check{kFolderCheckSeconds, 0};
    while (sigtimedwait(&ending, nullptr, &check) < 0 && StillOurs(lock, lockPath)) {
    }

    // Clients that come now find no socket and start the next daemon, which waits for our lock.
    unlink(QFile::encodeName(RedirProtocol::ControlSocketPath()).constData());
    control.Stop();
    service.Stop();
    return 0;
}
