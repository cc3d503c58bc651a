#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "CommandId.h"

namespace {

// A message line is "1357 <param>": anything longer is not ours.
constexpr qint64 kMaxLine = 32;

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    Release();
}

bool SingleInstance::Acquire() {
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
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    fd_ = fd;
    return true;
}

bool SingleInstance::Listen() {
    if (server_) {
        return true;
    }
    QString name = ServerName(folder_);
    if (IsHeld()) {
        // Only a crashed instance can have left the socket behind: we hold the lock.
        QLocalServer::removeServer(name);
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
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
    QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(folder).toUtf8(), QCryptographicHash::Sha1);
    return QString("corvinet-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.toHex().left(16)));
}

void SingleInstance::ReadMessage(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(kMaxLine + 1).trimmed();
        QList<QByteArray> parts = line.split(' ');
        bool okMessage = false;
        bool okParam = false;
        uint32_t message = parts.size() == 2 ? parts[0].toUInt(&okMessage) : 0;
        uint32_t param = parts.size() == 2 ? parts[1].toUInt(&okParam) : 0;
        if (!okMessage || !okParam || message != kMsgShowToolPage) {
            socket->abort();
            return;
        }
        emit ShowToolPage(param);
        socket->write(QByteArray::number(qint64(::getpid())) + "\n");
        socket->flush();
    }
    if (socket->bytesAvailable() > kMaxLine) {
        socket->abort();
    }
}

std::optional<qint64> SingleInstance::SendShowToolPage(const QString& folder, uint32_t param, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    auto remaining = [&] { return std::max<qint64>(0, timeoutMs - clock.elapsed()); };
    QString name = ServerName(folder);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(std::min<qint64>(remaining(), 500)))) {
            socket.write(QByteArray::number(kMsgShowToolPage) + " " + QByteArray::number(param) + "\n");
            socket.waitForBytesWritten(int(remaining()));
            while (!socket.canReadLine() && remaining() > 0 && socket.waitForReadyRead(int(remaining()))) {
            }
            if (!socket.canReadLine()) {
                return std::nullopt;
            }
            bool ok = false;
            qint64 pid = socket.readLine(kMaxLine + 1).trimmed().toLongLong(&ok);
            return ok ? std::optional<qint64>(pid) : std::nullopt;
        }
        if (remaining() == 0) {
            return std::nullopt;
        }
        QThread::msleep(100);
    }
}
