#include "SaveFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace {

// QSaveFile reports no errno of its own; the one its last system call left is the
// reason, and a failure that left none still must not read as success.
Error LastError() {
    return Error::System(errno != 0 ? errno : EIO);
}

}  // namespace

Error SaveFile(const QString& path, const QByteArray& bytes) {
    return SaveFile(path, [&bytes] { return bytes; });
}

Error SaveFile(const QString& path, const std::function<QByteArray()>& make) {
    // QSaveFile refuses a folder in the file's place before any system call could say so.
    if (QFileInfo(path).isDir()) {
        return Error::System(EISDIR);
    }
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        return LastError();
    }
    const QByteArray bytes = make();
    errno = 0;
    // commit() renames even after a write that failed in its buffer (a full disk); only
    // flush() tells.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        const Error error = LastError();
        file.cancelWriting();
        return error;
    }
    return {};
}
