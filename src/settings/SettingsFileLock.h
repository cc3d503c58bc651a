#pragma once

#include <QString>

// Keeps a settings file open for reading with an exclusive advisory lock (flock), so
// another store - in this process or another - cannot write the file while we run.
// flock locks belong to the open file, so two stores in one process exclude each
// other too. Readers take no lock: a locked file can still be loaded.
class SettingsFileLock {
  public:
    SettingsFileLock() = default;
    ~SettingsFileLock() { Release(); }
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    // Opens `path` and locks it. False only when someone else holds the lock; a file
    // that does not exist or cannot be opened gives true without holding anything.
    bool Acquire(const QString& path);
    void Release();

    bool IsHeld() const { return fd_ >= 0; }
    // The file locked, empty when none.
    QString Path() const { return path_; }

  private:
    int fd_ = -1;
    QString path_;
};
