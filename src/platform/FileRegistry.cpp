#include "FileRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <cerrno>

namespace {

QString RootName(Registry::Root root) {
    return root == Registry::Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                                : QStringLiteral("HKEY_CURRENT_USER");
}

// A DWORD is an integral JSON number in 0..2^32-1; anything else is not a DWORD.
std::optional<uint32_t> AsDword(const QJsonValue& v) {
    if (!v.isDouble()) {
        return std::nullopt;
    }
    double d = v.toDouble();
    if (d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<uint32_t>(d))) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(d);
}

// Held from the read to the write of one change: the window and a command are two
// processes, and without it each would write back the file it read and drop the
// other's change. On a lock file beside the store, because writing replaces the store
// itself by a new file. flock locks belong to the open file, so threads exclude each
// other too; the kernel lets go when a process ends.
class ChangeLock {
  public:
    explicit ChangeLock(const QString& path) {
        // A folder that is gone fails the write anyway.
        fd_ = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~ChangeLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace

FileRegistry::FileRegistry(QString path) : path_(std::move(path)) {}

std::optional<QJsonObject> FileRegistry::Parse(const QByteArray& bytes) {
    if (bytes.trimmed().isEmpty()) {
        return QJsonObject();
    }
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

QJsonValue FileRegistry::Read(Root root, const QString& key, const QString& name) const {
    QMutexLocker lock(&mutex_);
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::optional<QJsonObject> doc = Parse(file.readAll());
    if (!doc) {
        return {};
    }
    return (*doc)[RootName(root)].toObject()[key].toObject()[name];
}

bool FileRegistry::Write(Root root, const QString& key, const QString& name, const QJsonValue& value) {
    QMutexLocker lock(&mutex_);
    const ChangeLock change(path_);
    // Read under the lock: what another process wrote just before is kept.
    QJsonObject doc;
    QFile old(path_);
    if (old.open(QIODevice::ReadOnly)) {
        std::optional<QJsonObject> parsed = Parse(old.readAll());
        old.close();
        if (parsed) {
            doc = *parsed;
        } else {
            // Keep what cannot be read for whoever wants to look at it; start afresh.
            QFile::remove(path_ + ".bad");
            QFile::rename(path_, path_ + ".bad");
        }
    }
    QJsonObject rootObject = doc[RootName(root)].toObject();
    QJsonObject keyObject = rootObject[key].toObject();
    if (value.isUndefined()) {
        if (!keyObject.contains(name)) {
            return false;
        }
        keyObject.remove(name);
    } else {
        keyObject[name] = value;
    }
    rootObject[key] = keyObject;
    doc[RootName(root)] = rootObject;

    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = QJsonDocument(doc).toJson();
    // commit() renames even after the buffered write failed; flush() tells.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<uint32_t> FileRegistry::ReadDword(Root root, const QString& key, const QString& name) const {
    return AsDword(Read(root, key, name));
}

std::optional<QString> FileRegistry::ReadString(Root root, const QString& key, const QString& name) const {
    QJsonValue v = Read(root, key, name);
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.toString();
}

bool FileRegistry::WriteDword(Root root, const QString& key, const QString& name, uint32_t value) {
    return Write(root, key, name, QJsonValue(static_cast<double>(value)));
}

bool FileRegistry::WriteString(Root root, const QString& key, const QString& name, const QString& value) {
    return Write(root, key, name, value);
}

bool FileRegistry::DeleteValue(Root root, const QString& key, const QString& name) {
    return Write(root, key, name, QJsonValue(QJsonValue::Undefined));
}
