#include "LinuxShareService.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <cerrno>

LinuxShareService::LinuxShareService(QString redirProgram) : redirProgram_(std::move(redirProgram)) {}

Error LinuxShareService::Connect(const QString& local, const QString& remote, const QString& user,
                                 const QString& password, Kind kind) {
    // Texts the request cannot carry get the error the daemon gives for a bad value of each.
    if (local.size() > RedirProtocol::kMaxText || local.contains(QChar(0))) {
        return Error::Documented(kErrorBadDevice);
    }
    if (remote.size() > RedirProtocol::kMaxText || remote.contains(QChar(0))) {
        return Error::Documented(kErrorBadNetName);
    }
    if (user.size() > RedirProtocol::kMaxText || password.size() > RedirProtocol::kMaxText || user.contains(QChar(0)) ||
        password.contains(QChar(0))) {
        return Error::Documented(kErrorLogonFailure);
    }
    RedirProtocol::Request request;
    request.op = RedirProtocol::Request::Op::Connect;
    request.local = local;
    request.remote = remote;
    request.user = user;
    request.password = password;
    request.kind = kind;
    RedirProtocol::Answer answer;
    const Error error = Ask(request, answer, kNetworkAnswerMs);
    RedirProtocol::Wipe(request.password);
    return error;
}

Error LinuxShareService::Disconnect(const QString& local, bool force) {
    if (local.size() > RedirProtocol::kMaxText || local.contains(QChar(0))) {
        return Error::Documented(kErrorNotConnected);
    }
    RedirProtocol::Request request;
    request.op = RedirProtocol::Request::Op::Disconnect;
    request.local = local;
    request.force = force;
    RedirProtocol::Answer answer;
    return Ask(request, answer, kNetworkAnswerMs);
}

Error LinuxShareService::SetAside(const QString& local) {
    if (local.size() > RedirProtocol::kMaxText || local.contains(QChar(0))) {
        return Error::Documented(kErrorNotConnected);
    }
    RedirProtocol::Request request;
    request.op = RedirProtocol::Request::Op::SetAside;
    request.local = local;
    RedirProtocol::Answer answer;
    return Ask(request, answer, kNetworkAnswerMs);
}

Error LinuxShareService::List(std::vector<Connection>& connections) {
    connections.clear();
    RedirProtocol::Request request;
    request.op = RedirProtocol::Request::Op::List;
    RedirProtocol::Answer answer;
    const Error error = Ask(request, answer, kLocalAnswerMs);
    connections = std::move(answer.connections);
    return error;
}

Error LinuxShareService::Enumerate(const QString& path, std::vector<Resource>& resources) {
    resources.clear();
    if (path.size() > RedirProtocol::kMaxText || path.contains(QChar(0))) {
        return Error::Documented(kErrorBadNetName);
    }
    RedirProtocol::Request request;
    request.op = RedirProtocol::Request::Op::Enumerate;
    request.path = path;
    RedirProtocol::Answer answer;
    const Error error = Ask(request, answer, kNetworkAnswerMs);
    resources = std::move(answer.resources);
    return error;
}

Error LinuxShareService::Print(const QString& local, const QByteArray& job) {
    if (local.size() > RedirProtocol::kMaxText || local.contains(QChar(0))) {
        return Error::Documented(kErrorNotConnected);
    }
    if (job.size() > RedirProtocol::kMaxPrintJob) {
        return Error::System(EFBIG);
    }
    RedirProtocol::Request request;
    request.op = RedirProtocol::Request::Op::Print;
    request.local = local;
    request.job = job;
    RedirProtocol::Answer answer;
    return Ask(request, answer, kPrintAnswerMs);
}

Error LinuxShareService::GetClientSettings(ClientSettings& settings) {
    return RedirProtocol::ReadClientSettings(RedirProtocol::ClientSettingsPath(), settings);
}

Error LinuxShareService::SetClientSettings(const ClientSettings& settings) {
    return RedirProtocol::WriteClientSettings(RedirProtocol::ClientSettingsPath(), settings);
}

namespace {

// Whether a daemon holds the lock in the runtime folder now.
bool LockHeld() {
    const int fd =
        open(QFile::encodeName(RedirProtocol::LockFilePath()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // A shared lock is refused only while a daemon holds its exclusive one; a daemon that
    // starts meanwhile waits for it a moment, as for an ending one.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

}  // namespace

Error LinuxShareService::Restart() {
    // Only a daemon that runs is asked: starting one to end it would do nothing.
    const int fd = Dial();
    if (fd >= 0) {
        close(fd);
        RedirProtocol::Request request;
        request.op = RedirProtocol::Request::Op::Quit;
        RedirProtocol::Answer answer;
        if (const Error error = Ask(request, answer, kLocalAnswerMs)) {
            return error;
        }
    } else if (fd != -ENOENT && fd != -ECONNREFUSED) {
        return Error::System(-fd);
    }
    // The answer comes before the daemon ends; it gives up its lock last, once every
    // connection is closed and the NETWORK folder unmounted.
    const int64_t deadline = RedirProtocol::NowMs() + kQuitWaitMs;
    while (LockHeld()) {
        if (RedirProtocol::NowMs() >= deadline) {
            // Unless the next daemon has the lock already and answers.
            const int next = Dial();
            if (next >= 0) {
                close(next);
                return {};
            }
            return Error::System(ETIMEDOUT);
        }
        QThread::msleep(20);
    }
    return {};
}

QString LinuxShareService::NetworkFolder() {
    return RedirProtocol::NetworkFolderPath();
}

bool LinuxShareService::NetworkFolderEnabled() {
    // The switch itself, not whether the folder is mounted now: reading it needs no daemon.
    return RedirProtocol::NetworkFolderSwitchOn();
}

Error LinuxShareService::SetNetworkFolderEnabled(bool on) {
    RedirProtocol::Request request;
    request.op = RedirProtocol::Request::Op::NetworkFolder;
    request.on = on;
    RedirProtocol::Answer answer;
    return Ask(request, answer, kLocalAnswerMs);
}

int LinuxShareService::Dial() {
    const QByteArray path = QFile::encodeName(RedirProtocol::ControlSocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        return -ENAMETOOLONG;
    }
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -errno;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    // The folder is the user's own (0700), so nobody else can listen here; the check costs
    // nothing and a password only ever goes to a daemon of the same user.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
        close(fd);
        return -EACCES;
    }
    return fd;
}

int LinuxShareService::DialOrStart() {
    int fd = Dial();
    // ENOENT: no socket yet; ECONNREFUSED: a socket that an ended daemon left behind.
    if (fd >= 0 || (fd != -ENOENT && fd != -ECONNREFUSED) || redirProgram_.isEmpty()) {
        return fd;
    }
    QProcess daemon;
    daemon.setProgram(redirProgram_);
    // Nothing of ours stays open in it: a command's output piped into another program
    // must end when the command does.
    daemon.setStandardInputFile(QProcess::nullDevice());
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(QProcess::nullDevice());
    if (!daemon.startDetached()) {
        return -ENOENT;
    }
    const int64_t deadline = RedirProtocol::NowMs() + kStartWaitMs;
    while ((fd = Dial()) < 0 && (fd == -ENOENT || fd == -ECONNREFUSED) && RedirProtocol::NowMs() < deadline) {
        QThread::msleep(20);
    }
    return fd;
}

Error LinuxShareService::Ask(const RedirProtocol::Request& request, RedirProtocol::Answer& answer, int answerMs) {
    const int fd = DialOrStart();
    if (fd < 0) {
        return Error::System(-fd);
    }
    QByteArray line = RedirProtocol::Encode(request);
    int error = RedirProtocol::WriteAll(fd, line, RedirProtocol::NowMs() + kLocalAnswerMs);
    RedirProtocol::Wipe(line);
    if (error == 0) {
        error = RedirProtocol::ReadLine(fd, RedirProtocol::kMaxAnswerLine, RedirProtocol::NowMs() + answerMs, line);
    }
    close(fd);
    if (error != 0) {
        return Error::System(error);
    }
    std::optional<RedirProtocol::Answer> decoded = RedirProtocol::DecodeAnswer(line);
    if (!decoded) {
        return Error::System(EBADMSG);
    }
    answer = std::move(*decoded);
    return answer.error;
}
