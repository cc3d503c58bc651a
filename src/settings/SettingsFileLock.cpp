/*
 * Takes and drops the flock on a settings file's lock file. Acquire first releases any earlier
 * lock, and the descriptor kept in fd_ is what holds the lock until Release closes it.
 */
#include "SettingsFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

bool SettingsFileLock::Acquire(const QString& path) {
    Release();
    const QByteArray native = QFile::encodeName(LockPath(path));
    // O_NONBLOCK: a FIFO put in the file's place must not stall the program.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        // Only EWOULDBLOCK means another holder. Any other flock error is treated like a lock file
        // that cannot be opened: true, with nothing held.
        return !held;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void SettingsFileLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    path_.clear();
}
