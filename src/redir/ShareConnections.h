#pragma once

#include <string.h>
#include <sys/stat.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Error.h"
#include "ShareService.h"
#include "SmbSession.h"

// The SMB connections that corvinet-redir holds for the user's session: one libsmbclient
// context per connection, named by its local name. The control socket connects and
// disconnects them; the NETWORK folder's file system reaches the files of connected
// folder shares through the file calls below, from its own threads (each connection
// serialises the calls on its context, which libsmbclient does not share between threads;
// libsmbclient's process-wide state also lets only one thread into the library at a
// time, so a call waits for another connection's call, at most its 5 s timeout).
//
// File calls name a file by the connection's local name and a path inside the share
// ("/" for the share's root, "/dir/file.txt"); they return 0 or a negative errno, as a
// FUSE operation does, with the server's own errors.
class ShareConnections {
  public:
    // How long a plain disconnect waits for files that are still open to be closed: the
    // NETWORK folder closes a file on its share when the kernel releases it, a moment
    // after the program's own close has returned.
    static constexpr std::chrono::milliseconds kReleaseWait{500};

    ShareConnections();
    // The connections' libsmbclient sessions come from `sessions` (tests script them), and a
    // plain disconnect waits `releaseWait` for open files.
    explicit ShareConnections(SmbSessionFactory sessions, std::chrono::milliseconds releaseWait = kReleaseWait);
    ~ShareConnections();
    ShareConnections(const ShareConnections&) = delete;
    ShareConnections& operator=(const ShareConnections&) = delete;

    // The control socket's requests (ShareService's calls).
    Error Connect(const QString& local, const QString& remote, const QString& user, const QString& password,
                  ShareService::Kind kind);
    Error Disconnect(const QString& local, bool force);
    // A forced Disconnect that keeps the connection's login until a Connect of the same
    // names without a login takes it back (or a Disconnect of the name lets it go).
    Error SetAside(const QString& local);
    std::vector<ShareService::Connection> List() const;
    Error Enumerate(const QString& path, std::vector<ShareService::Resource>& resources);
    // One print job to the printer share of `local`, over its session (its login).
    Error Print(const QString& local, const QByteArray& job);

    // The workgroup of a connect's login when its user names none ("DOMAIN\user" does):
    // the client settings' domain; empty, libsmbclient's configured one.
    void SetDomain(const QString& domain);

    // The folder shares' local names, for the NETWORK folder's root listing.
    std::vector<QString> FolderNames() const;

    // File calls for the NETWORK folder. `handle` is what Open or Create gave.
    int Stat(const QString& local, const std::string& path, struct stat& info);
    int List(const QString& local, const std::string& path,
             const std::function<void(const std::string& name, const struct stat& info)>& each);
    int Open(const QString& local, const std::string& path, int flags, uint64_t& handle);
    int Create(const QString& local, const std::string& path, int flags, mode_t mode, uint64_t& handle);
    int Read(const QString& local, uint64_t handle, char* buffer, size_t size, off_t offset);
    int Write(const QString& local, uint64_t handle, const char* buffer, size_t size, off_t offset);
    int Truncate(const QString& local, const std::string& path, off_t size);
    int Close(const QString& local, uint64_t handle);
    int MakeFolder(const QString& local, const std::string& path, mode_t mode);
    int RemoveFolder(const QString& local, const std::string& path);
    int Remove(const QString& local, const std::string& path);
    int Rename(const QString& local, const std::string& from, const std::string& to);

  private:
    struct Connection;
    // The connection of that local name (any case), or nullptr; only folder shares when
    // `folders` is set.
    std::shared_ptr<Connection> Find(const QString& local, bool folders) const;
    // Runs `call` on the folder share's session under its lock: -ENOENT without one.
    int WithSession(const QString& local, const std::function<int(Connection&)>& call);
    Error End(const QString& local, bool force, bool aside);
    // The login set aside for `local` with the remote name `remote` (any case; a null
    // `remote`: any), taken out of the aside list with its user; false when there is none.
    bool TakeAside(const QString& local, const QString& remote, QString& user, SmbSession::Login& login);
    void PutAside(const QString& local, const QString& remote, const QString& user, SmbSession::Login login);

    SmbSessionFactory sessions_;
    std::chrono::milliseconds releaseWait_;
    std::atomic<uint64_t> nextHandle_{1};  // unique in the process: a stale handle finds no file
    mutable std::mutex mutex_;             // guards the list; each connection has its own lock for its calls
    std::vector<std::shared_ptr<Connection>> connections_;
    struct Aside {
        QString local;
        QString remote;
        QString user;
        SmbSession::Login login;  // with the password, only here in the redirector's memory
        ~Aside() { explicit_bzero(login.password.data(), login.password.size()); }
    };
    std::vector<Aside> aside_;  // under mutex_
    std::string domain_;        // under mutex_
};
