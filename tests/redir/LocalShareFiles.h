#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetworkFolderFs.h"

// The share connections' file calls answered from local folders: each "share" is a folder,
// its handles are file descriptors. A test can make one call of one share fail with an
// errno, as a server would, or make every call of a share wait, as a server that stopped
// answering does until the connection's timeout.
class LocalShareFiles : public NetworkFolderFiles {
  public:
    void AddShare(const QString& local, const QString& folder) {
        std::lock_guard lock(mutex_);
        shares_[local] = QFile::encodeName(folder).toStdString();
    }
    void RemoveShare(const QString& local) {
        std::lock_guard lock(mutex_);
        shares_.erase(local);
    }
    // Every `call` ("Stat", "List", "Open", ...) of `local` answers -error; 0 ends that.
    void Fail(const QString& local, const std::string& call, int error) {
        std::lock_guard lock(mutex_);
        if (error == 0) {
            failures_.erase({local, call});
        } else {
            failures_[{local, call}] = error;
        }
    }
    // Reads of `local` at `offset` or beyond answer -error, as a server that fails midway.
    void FailReadsFrom(const QString& local, off_t offset, int error) {
        std::lock_guard lock(mutex_);
        readFailures_[local] = {offset, error};
    }
    void Delay(const QString& local, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delays_[local] = delay;
    }
    // Calls that have begun waiting in a delayed share.
    int Waiting() const { return waiting_; }
    // How many times `call` ("Stat", "List", ...) reached a share.
    int Calls(const std::string& call) {
        std::lock_guard lock(mutex_);
        return calls_[call];
    }

    std::vector<QString> FolderNames() override {
        std::lock_guard lock(mutex_);
        std::vector<QString> names;
        for (const auto& [local, folder] : shares_) {
            names.push_back(local);
        }
        return names;
    }
    int Stat(const QString& local, const std::string& path, struct stat& info) override {
        std::string file;
        int error = Begin(local, "Stat", path, file);
        return error != 0 ? error : Result(::lstat(file.c_str(), &info));
    }
    int List(const QString& local, const std::string& path, const Each& each) override {
        std::string folder;
        if (int error = Begin(local, "List", path, folder)) {
            return error;
        }
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            return -errno;
        }
        while (dirent* entry = ::readdir(dir)) {
            struct stat info = {};
            if (::fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                each(entry->d_name, info);
            }
        }
        ::closedir(dir);
        return 0;
    }
    int Open(const QString& local, const std::string& path, int flags, uint64_t& handle) override {
        return OpenFile(local, "Open", path, flags & ~O_CREAT, 0, handle);
    }
    int Create(const QString& local, const std::string& path, int flags, mode_t mode, uint64_t& handle) override {
        return OpenFile(local, "Create", path, flags | O_CREAT, mode, handle);
    }
    int Read(const QString& local, uint64_t handle, char* buffer, size_t size, off_t offset) override {
        std::string unused;
        if (int error = Begin(local, "Read", "/", unused)) {
            return error;
        }
        {
            std::lock_guard lock(mutex_);
            if (auto failure = readFailures_.find(local);
                failure != readFailures_.end() && offset >= failure->second.first) {
                return -failure->second.second;
            }
        }
        // At most 1000 bytes a call, as a server answers a large read in pieces.
        ssize_t got = ::pread(int(handle), buffer, std::min<size_t>(size, 1000), offset);
        return got < 0 ? -errno : int(got);
    }
    int Write(const QString& local, uint64_t handle, const char* buffer, size_t size, off_t offset) override {
        std::string unused;
        if (int error = Begin(local, "Write", "/", unused)) {
            return error;
        }
        ssize_t put = ::pwrite(int(handle), buffer, std::min<size_t>(size, 1000), offset);
        return put < 0 ? -errno : int(put);
    }
    int Truncate(const QString& local, const std::string& path, off_t size) override {
        std::string file;
        int error = Begin(local, "Truncate", path, file);
        return error != 0 ? error : Result(::truncate(file.c_str(), size));
    }
    int Close(const QString&, uint64_t handle) override {
        --open_;
        return Result(::close(int(handle)));
    }
    int MakeFolder(const QString& local, const std::string& path, mode_t mode) override {
        std::string folder;
        int error = Begin(local, "MakeFolder", path, folder);
        return error != 0 ? error : Result(::mkdir(folder.c_str(), mode));
    }
    int RemoveFolder(const QString& local, const std::string& path) override {
        std::string folder;
        int error = Begin(local, "RemoveFolder", path, folder);
        return error != 0 ? error : Result(::rmdir(folder.c_str()));
    }
    int Remove(const QString& local, const std::string& path) override {
        std::string file;
        int error = Begin(local, "Remove", path, file);
        return error != 0 ? error : Result(::unlink(file.c_str()));
    }
    int Rename(const QString& local, const std::string& from, const std::string& to) override {
        std::string source;
        std::string target;
        if (int error = Begin(local, "Rename", from, source)) {
            return error;
        }
        if (int error = Begin(local, "Rename", to, target)) {
            return error;
        }
        return Result(::rename(source.c_str(), target.c_str()));
    }

    // Files the file system has open and not yet closed.
    int OpenNow() const { return open_; }

  private:
    static int Result(int result) { return result == 0 ? 0 : -errno; }

    // The local file of `path` in share `local`, after the share's delay; or its error.
    int Begin(const QString& local, const std::string& call, const std::string& path, std::string& file) {
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(mutex_);
            ++calls_[call];
            auto share = shares_.find(local);
            if (share == shares_.end()) {
                return -ENOENT;
            }
            if (path.empty() || path.front() != '/') {
                return -EINVAL;  // the file system always gives a path from the share's root
            }
            file = share->second + path;
            if (auto failure = failures_.find({local, call}); failure != failures_.end()) {
                return -failure->second;
            }
            if (auto found = delays_.find(local); found != delays_.end()) {
                delay = found->second;
            }
        }
        if (delay.count() > 0) {
            ++waiting_;
            std::this_thread::sleep_for(delay);
        }
        return 0;
    }

    int OpenFile(const QString& local, const std::string& call, const std::string& path, int flags, mode_t mode,
                 uint64_t& handle) {
        std::string file;
        if (int error = Begin(local, call, path, file)) {
            return error;
        }
        int fd = ::open(file.c_str(), flags | O_CLOEXEC, mode);
        if (fd < 0) {
            return -errno;
        }
        ++open_;
        handle = uint64_t(fd);
        return 0;
    }

    std::mutex mutex_;
    std::map<QString, std::string> shares_;
    std::map<std::pair<QString, std::string>, int> failures_;
    std::map<QString, std::pair<off_t, int>> readFailures_;
    std::map<QString, std::chrono::milliseconds> delays_;
    std::map<std::string, int> calls_;
    std::atomic<int> waiting_{0};
    std::atomic<int> open_{0};
};
