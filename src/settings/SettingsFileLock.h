#pragma once

#include <QString>

// An exclusive advisory lock (flock) for a settings file, held on a lock file beside it
// (the settings path + ".lock"), so another store - in this process or another - cannot
// write the settings while we run. The lock is not on the settings file itself: saving
// replaces that file by another and rotates the old one to ".bak", and a lock on it
// would go along. flock locks belong to the open file, so two stores in one process
// exclude each other too. Readers take no lock: a locked file can still be loaded.
class SettingsFileLock {
  public:
    SettingsFileLock() = default;
    ~SettingsFileLock() { Release(); }
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    // The lock file of the settings file at `path`.
    static QString LockPath(const QString& path) { return path + ".lock"; }

    // Opens (or creates) the lock file of `path` and locks it. False only when someone
    // else holds the lock; a lock file that cannot be opened (its folder is missing)
    // gives true without holding anything.
    bool Acquire(const QString& path);
    void Release();

    bool IsHeld() const { return fd_ >= 0; }
    // The settings file locked, empty when none.
    QString Path() const { return path_; }

  private:
    int fd_ = -1;
    QString path_;
};
