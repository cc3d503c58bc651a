/*
 * Keeps one instance per program folder and lets later launches reach it. Acquire takes a
 * non-blocking exclusive flock on the folder's lock file. Listen then opens a user-only local
 * socket named from a hash of the folder. ReadMessage turns each incoming line into a signal and
 * answers with this process id. The static Send side builds the same line, retries connecting
 * until its time runs out and reads the pid back; Listen expects Acquire to have run first, and
 * the destructor calls Release, which closes both.
 */
#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <algorithm>

#include "CommandId.h"

namespace {

// A message line is "1357 <param> <token>": anything longer is not ours.
constexpr qint64 kMaxLine = 512;
// Keeps a whole line (two numbers of up to ten digits, two spaces, the token and the newline) well
// under kMaxLine.
constexpr qsizetype kMaxToken = 256;

// Activation tokens are opaque, but one that could break the line is none.
bool IsActivationToken(const QByteArray& token) {
    // Printable ASCII only, without the space: "abc def" fails, because a space would split the
    // line into four parts and a control byte could end it early.
    return !token.isEmpty() && token.size() <= kMaxToken &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    Release();
}

bool SingleInstance::Acquire() {
    // A second call keeps the descriptor that already holds the lock.
    if (fd_ >= 0) {
        return true;
    }
    QByteArray path = QFile::encodeName(folder_ + "/Corvinet.lock");
    // Close-on-exec, so programs we start (a browser for a report) do not inherit it
    // and keep the lock after we end.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without a lock file we cannot tell whether another instance runs; running
        // anyway beats refusing to start.
        return true;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; any other flock
    // error counts as not held, so the start goes on as when the file cannot be opened.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    // The descriptor stays open until Release, and the lock lasts exactly as long.
    fd_ = fd;
    return true;
}

bool SingleInstance::Listen() {
    if (server_) {
        return true;
    }
    QString name = ServerName(folder_);
    if (name.isEmpty()) {
        QTextStream(stderr) << "corvinet: no private runtime folder for the single-instance socket; a later launch "
                               "cannot bring this window back\n";
        return false;
    }
    // Removing a live server's socket would cut that instance off from later launches, so it
    // happens only once the lock shows no other instance runs for this folder.
    if (IsHeld()) {
        // Only a crashed instance can have left the socket behind: we hold the lock.
        QLocalServer::removeServer(name);
    }
    server_ = new QLocalServer(this);
    // Only the same user may connect to the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        QTextStream(stderr) << "corvinet: cannot create the single-instance socket " << name << ": "
                            << server_->errorString() << "\n";
        // Resetting server_ to null lets a later call try again instead of returning true at once.
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection; ReadMessage runs at once as well, since a line may have
        // arrived before readyRead was connected.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadMessage(socket); });
            ReadMessage(socket);
        }
    });
    return true;
}

void SingleInstance::Release() {
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);  // closing drops the lock
        fd_ = -1;
    }
}

QString SingleInstance::ServerName(const QString& folder) {
    // Qt checks that the folder is the user's own and private, and makes one when the
    // session has none; a name in the shared temporary folder could be taken first by
    // another user.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return QString();
    }
    // cleanPath makes "/a/b/" and "/a/b" give the same name; 16 hex digits of the SHA-1 keep the
    // socket path short.
    QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(folder).toUtf8(), QCryptographicHash::Sha1);
    return QString("%1/corvinet-%2").arg(runtime, QString::fromLatin1(hash.toHex().left(16)));
}

void SingleInstance::ReadMessage(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        // Reading at most kMaxLine + 1 bytes bounds each line, and trimmed drops the newline.
        QByteArray line = socket->readLine(kMaxLine + 1).trimmed();
        QList<QByteArray> parts = line.split(' ');
        bool okMessage = false;
        bool okParam = false;
        // Two or three space-separated parts, as "1358 0" or "1358 0 tok"; any other count leaves
        // both ok flags false.
        bool okSize = parts.size() == 2 || parts.size() == 3;
        uint32_t message = okSize ? parts[0].toUInt(&okMessage) : 0;
        uint32_t param = okSize ? parts[1].toUInt(&okParam) : 0;
        QByteArray token = parts.size() == 3 ? parts[2] : QByteArray();
        const bool known = message == kMsgShowToolPage || message == kMsgBrowseShares;
        // A malformed or unknown line aborts the connection, so the sender reads no pid and
        // reports no answer.
        if (!okMessage || !okParam || !known || (parts.size() == 3 && !IsActivationToken(token))) {
            socket->abort();
            return;
        }
        if (message == kMsgBrowseShares) {
            emit BrowseShares(token);
        } else {
            emit ShowToolPage(param, token);
        }
        // The pid tells the sender the message was taken; it is written after the signal's direct
        // handlers have returned.
        socket->write(QByteArray::number(qint64(::getpid())) + "\n");
        socket->flush();
    }
    // A partial line longer than kMaxLine can never become a valid message, so the buffer is not
    // left to grow.
    if (socket->bytesAvailable() > kMaxLine) {
        socket->abort();
    }
}

std::optional<qint64> SingleInstance::SendShowToolPage(const QString& folder, uint32_t param,
                                                       const QByteArray& activationToken, int timeoutMs) {
    return Send(folder, kMsgShowToolPage, param, activationToken, timeoutMs);
}

std::optional<qint64> SingleInstance::SendBrowseShares(const QString& folder, const QByteArray& activationToken,
                                                       int timeoutMs) {
    return Send(folder, kMsgBrowseShares, 0, activationToken, timeoutMs);
}

std::optional<qint64> SingleInstance::Send(const QString& folder, uint32_t message, uint32_t param,
                                           const QByteArray& activationToken, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Never below zero: timeoutMs 2000 with 2300 ms elapsed gives 0, which ends the retry loop.
    auto remaining = [&] { return std::max<qint64>(0, timeoutMs - clock.elapsed()); };
    QString name = ServerName(folder);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    QByteArray line = QByteArray::number(message) + " " + QByteArray::number(param);
    // An invalid token is left out rather than sent, since the instance would drop the whole line.
    if (IsActivationToken(activationToken)) {
        line += " " + activationToken;
    }
    line += "\n";
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name);
        // Each attempt waits at most 500 ms, then sleeps 100 ms, so a server still starting up is
        // retried until the time runs out.
        if (socket.waitForConnected(int(std::min<qint64>(remaining(), 500)))) {
            socket.write(line);
            socket.waitForBytesWritten(int(remaining()));
            // Waits until a whole line has arrived or no time is left.
            while (!socket.canReadLine() && remaining() > 0 && socket.waitForReadyRead(int(remaining()))) {
            }
            if (!socket.canReadLine()) {
                return std::nullopt;
            }
            bool ok = false;
            // An answer that is not a number counts as no answer.
            qint64 pid = socket.readLine(kMaxLine + 1).trimmed().toLongLong(&ok);
            return ok ? std::optional<qint64>(pid) : std::nullopt;
        }
        if (remaining() == 0) {
            return std::nullopt;
        }
        QThread::msleep(100);
    }
}
