#pragma once

#include <sys/stat.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ShareConnections.h"

struct fuse;

// What the NETWORK folder asks of the share connections: the folder shares' local names
// and the file calls, each naming a file by the local name and a path inside the share,
// answering 0 (Read and Write: the byte count) or a negative errno. ShareConnections
// answers them in the daemon; the file system's tests answer them from a local folder.
class NetworkFolderFiles {
  public:
    using Each = std::function<void(const std::string& name, const struct stat& info)>;

    virtual ~NetworkFolderFiles() = default;
    virtual std::vector<QString> FolderNames() = 0;
    virtual int Stat(const QString& local, const std::string& path, struct stat& info) = 0;
    virtual int List(const QString& local, const std::string& path, const Each& each) = 0;
    virtual int Open(const QString& local, const std::string& path, int flags, uint64_t& handle) = 0;
    virtual int Create(const QString& local, const std::string& path, int flags, mode_t mode, uint64_t& handle) = 0;
    virtual int Read(const QString& local, uint64_t handle, char* buffer, size_t size, off_t offset) = 0;
    virtual int Write(const QString& local, uint64_t handle, const char* buffer, size_t size, off_t offset) = 0;
    virtual int Truncate(const QString& local, const std::string& path, off_t size) = 0;
    virtual int Close(const QString& local, uint64_t handle) = 0;
    virtual int MakeFolder(const QString& local, const std::string& path, mode_t mode) = 0;
    virtual int RemoveFolder(const QString& local, const std::string& path) = 0;
    virtual int Remove(const QString& local, const std::string& path) = 0;
    virtual int Rename(const QString& local, const std::string& from, const std::string& to) = 0;
};

// The daemon's connections as the folder's files. Inline, so that only the daemon, which
// links ShareConnections, pulls in its calls; the file system's tests never do.
class ShareConnectionsFiles final : public NetworkFolderFiles {
  public:
    explicit ShareConnectionsFiles(ShareConnections& connections) : c_(connections) {}
    std::vector<QString> FolderNames() override { return c_.FolderNames(); }
    int Stat(const QString& local, const std::string& path, struct stat& info) override {
        return c_.Stat(local, path, info);
    }
    int List(const QString& local, const std::string& path, const Each& each) override {
        return c_.List(local, path, each);
    }
    int Open(const QString& local, const std::string& path, int flags, uint64_t& handle) override {
        return c_.Open(local, path, flags, handle);
    }
    int Create(const QString& local, const std::string& path, int flags, mode_t mode, uint64_t& handle) override {
        return c_.Create(local, path, flags, mode, handle);
    }
    int Read(const QString& local, uint64_t handle, char* buffer, size_t size, off_t offset) override {
        return c_.Read(local, handle, buffer, size, offset);
    }
    int Write(const QString& local, uint64_t handle, const char* buffer, size_t size, off_t offset) override {
        return c_.Write(local, handle, buffer, size, offset);
    }
    int Truncate(const QString& local, const std::string& path, off_t size) override {
        return c_.Truncate(local, path, size);
    }
    int Close(const QString& local, uint64_t handle) override { return c_.Close(local, handle); }
    int MakeFolder(const QString& local, const std::string& path, mode_t mode) override {
        return c_.MakeFolder(local, path, mode);
    }
    int RemoveFolder(const QString& local, const std::string& path) override { return c_.RemoveFolder(local, path); }
    int Remove(const QString& local, const std::string& path) override { return c_.Remove(local, path); }
    int Rename(const QString& local, const std::string& from, const std::string& to) override {
        return c_.Rename(local, from, to);
    }

  private:
    ShareConnections& c_;
};

// The NETWORK folder: a FUSE file system ("corvinet", only for the user who mounts it) whose
// root lists the connected folder shares by local name and is otherwise read-only; below
// each name every call goes to that share's connection, and the server's errors come back
// as they are. Requests run on libfuse's worker threads with no lock of ours around a
// network call, and the root and the shares' own folders are answered without a server: a
// share that stops answering never holds up the root listing, and holds up another share
// only where the connections themselves make calls wait (each bounded by its timeout).
// Mount and Unmount are called from one thread at a time.
class NetworkFolderFs {
  public:
    NetworkFolderFs();
    ~NetworkFolderFs();  // unmounts
    NetworkFolderFs(const NetworkFolderFs&) = delete;
    NetworkFolderFs& operator=(const NetworkFolderFs&) = delete;

    // $XDG_RUNTIME_DIR/corvinet/NETWORK; empty without XDG_RUNTIME_DIR.
    static QString DefaultPath();

    // Mounts the folder at `path` (created if missing) and serves it until Unmount. A mount
    // of ours left at `path` by a daemon that died is detached first: the caller is the
    // user's one daemon, so nothing else of ours can be serving it. False with `why` when
    // the folder cannot be mounted.
    bool Mount(const QString& path, ShareConnections& connections, QString& why) {
        std::unique_ptr<NetworkFolderFiles> files = std::make_unique<ShareConnectionsFiles>(connections);
        if (!Mount(path, *files, why)) {
            return false;
        }
        connections_ = std::move(files);
        return true;
    }
    bool Mount(const QString& path, NetworkFolderFiles& files, QString& why);
    // Stops serving and detaches the folder: calls in flight finish first (each bounded by
    // its connection's timeout), releases of files just closed get up to a second to
    // arrive, and files still open are closed on their shares and fail for their callers
    // from then on. Nothing when not mounted.
    void Unmount();
    bool IsMounted() const { return fuse_ != nullptr; }

    // Detaches whatever is mounted at `path` lazily (the kernel lets go once nothing uses
    // it): umount2 as root, fusermount3 as a user. False when that failed.
    static bool UnmountStale(const QString& path);

    struct State;  // what the file system's calls share (public for those calls only)

  private:
    std::unique_ptr<NetworkFolderFiles> connections_;  // the base: only Mount's callers need the daemon's calls
    std::unique_ptr<State> state_;
    struct fuse* fuse_ = nullptr;
    QString path_;
    std::thread loop_;
};
