/*
 * Keeps the user's live SMB connections, each keyed by a local name compared without case, and
 * carries the NETWORK folder's file calls to the right session. Connect checks the names, builds a
 * session from the login and probes the share before adding it to the list; End removes a
 * connection, closes its open files and, for SetAside, keeps its login so a later Connect with no
 * user or password can log in again. mutex_ guards the list, the aside logins and the domain,
 * while each connection's own mutex serialises calls on its session and guards its table of open
 * files. File calls find the connection, lock it and check that its session still exists, so a
 * disconnect that wins the race makes them fail with -ENOENT.
 */
#include "ShareConnections.h"

#include <fcntl.h>
#include <string.h>

#include <QUrl>
#include <cerrno>
#include <condition_variable>
#include <map>

#include "ConnectStages.h"
#include "RedirProtocol.h"

// Held by shared_ptr so a call that found a connection keeps it alive while End removes it from
// the list; such a call then sees session reset to nullptr.
struct ShareConnections::Connection {
    ShareService::Connection info;  // never changes once in the list
    ConnectStages::RemoteName remote;
    std::mutex mutex;                     // serialises the calls on the session
    std::unique_ptr<SmbSession> session;  // nullptr once disconnected
    // The login the session was made with, kept for a share set aside; wiped at the end.
    SmbSession::Login login;
    // Handles given to the folder are this object's own numbers, so a stale or foreign handle
    // misses the map and the call yields -EBADF.
    std::map<uint64_t, uint64_t> files;  // our handle -> the session's open file
    std::condition_variable closed;      // a file left `files` (under `mutex`)

    std::string Url(const std::string& path) const { return ConnectStages::ShareUrl(remote, path); }
    ~Connection() { explicit_bzero(login.password.data(), login.password.size()); }
};

namespace {

// A path inside a share as the file system gives it: absolute, without "." or ".."
// components that a server might resolve above the share.
bool ValidPath(const std::string& path) {
    // Example: "/a/../b" splits into "a", ".." and "b" and fails at ".."; "/" and "/a//b/" pass,
    // since empty parts are allowed.
    if (path.empty() || path[0] != '/') {
        return false;
    }
    size_t start = 1;
    // The loop runs while start is at most the size, so the part after the last slash is checked
    // too, even when it is empty.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string_view part(path.data() + start, end - start);
        if (part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return path.find('\0') == std::string::npos;
}

// The user name as typed: "DOMAIN\user" names the workgroup too.
SmbSession::Login LoginOf(const QString& user) {
    SmbSession::Login login;
    const qsizetype backslash = user.indexOf('\\');
    if (backslash >= 0) {
        login.workgroup = user.left(backslash).toStdString();
        login.user = user.mid(backslash + 1).toStdString();
    } else {
        login.user = user.toStdString();
    }
    return login;
}

Error Documented(uint32_t code) {
    return Error::Documented(code);
}

// Whether the share of `name` answers as a share of `kind` through `session`: the
// server's share list, then (a folder) the share's root.
Error CheckShare(SmbSession& session, const ConnectStages::RemoteName& name, ShareService::Kind kind) {
    std::vector<SmbSession::Entry> shares;
    const std::string server = "smb://" + QUrl::toPercentEncoding(name.server).toStdString() + "/";
    // A list error that ServerStageError maps to no code does not end the check: the root stat
    // below still runs for a folder, and a printer then counts as found.
    if (const int error = session.ListEntries(server, shares); error < 0) {
        if (const std::optional<uint32_t> code = ConnectStages::ServerStageError(-error)) {
            return Documented(*code);
        }
    } else if (const uint32_t code = ConnectStages::ShareListError(shares, name.share, kind)) {
        return Documented(code);
    }
    // Printers get no root check; only a folder share's root must answer a stat.
    if (kind == ShareService::Kind::Folder) {
        struct stat root {};
        if (const int error = session.Stat(ConnectStages::ShareUrl(name, "/"), root); error < 0) {
            return Documented(ConnectStages::ShareStageError(-error));
        }
    }
    return {};
}

}  // namespace

ShareConnections::ShareConnections() : ShareConnections(LibSmbSessions()) {}

ShareConnections::ShareConnections(SmbSessionFactory sessions, std::chrono::milliseconds releaseWait)
    : sessions_(std::move(sessions)), releaseWait_(releaseWait) {}

ShareConnections::~ShareConnections() = default;

// Connect refuses a second connection under the same name without case, so the first match is the
// only one; with folders set, a match of another kind yields nullptr rather than a further search.
std::shared_ptr<ShareConnections::Connection> ShareConnections::Find(const QString& local, bool folders) const {
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Connection>& c : connections_) {
        if (c->info.local.compare(local, Qt::CaseInsensitive) == 0) {
            return folders && c->info.kind != ShareService::Kind::Folder ? nullptr : c;
        }
    }
    return nullptr;
}

Error ShareConnections::Connect(const QString& local, const QString& remote, const QString& user,
                                const QString& password, ShareService::Kind kind) {
    if (!ConnectStages::ValidLocalName(local)) {
        return Documented(ShareService::kErrorBadDevice);
    }
    const std::optional<ConnectStages::RemoteName> name = ConnectStages::ParseRemote(remote);
    if (!name) {
        return Documented(ShareService::kErrorBadNetName);
    }
    // A quick check before the slow network work; it is repeated under the lock before the insert,
    // since another Connect for the same name may finish meanwhile.
    if (Find(local, false) != nullptr) {
        return Documented(ShareService::kErrorAlreadyAssigned);
    }

    // A share set aside while its server was away logs in again as it did before, with a
    // session of its own: the old one's link to the server died with the server.
    QString loginUser = user;
    SmbSession::Login login;
    // The aside login is used only when user and password are both empty and an aside entry
    // matches the local and the remote name; loginUser then takes the stored user, which List
    // reports.
    const bool wasAside = user.isEmpty() && password.isEmpty() && TakeAside(local, remote, loginUser, login);
    if (!wasAside) {
        login = LoginOf(user);
        // The configured domain fills a missing workgroup; it is read under mutex_ because
        // SetDomain writes it under the same lock.
        if (login.workgroup.empty()) {
            std::lock_guard lock(mutex_);
            login.workgroup = domain_;
        }
        // The UTF-8 copy of the password is wiped once it is in the login, so only the login holds
        // it.
        QByteArray secret = password.toUtf8();
        login.password.assign(secret.constData(), size_t(secret.size()));
        RedirProtocol::Wipe(secret);
    }
    std::unique_ptr<SmbSession> session = sessions_(login);
    if (session == nullptr) {
        // A failed session puts the taken login back, so a later reconnect of the set-aside share
        // can still use it.
        if (wasAside) {
            PutAside(local, remote, loginUser, std::move(login));
        }
        explicit_bzero(login.password.data(), login.password.size());
        return Documented(ShareService::kErrorUnexpectedNetwork);
    }

    // The list lock is not held here: a connect waits on the network, other calls must not.
    if (const Error error = CheckShare(*session, *name, kind)) {
        if (wasAside) {
            PutAside(local, remote, loginUser, std::move(login));  // for the next try
        }
        explicit_bzero(login.password.data(), login.password.size());
        return error;
    }

    auto connection = std::make_shared<Connection>();
    connection->info = {local, remote, loginUser, kind};
    connection->remote = *name;
    connection->session = std::move(session);
    connection->login = std::move(login);
    // The list lock is taken only for the final duplicate check and the insert, and held until
    // return.
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Connection>& c : connections_) {
        if (c->info.local.compare(local, Qt::CaseInsensitive) == 0) {
            return Documented(ShareService::kErrorAlreadyAssigned);  // connected meanwhile
        }
    }
    connections_.push_back(std::move(connection));
    return {};
}

Error ShareConnections::Disconnect(const QString& local, bool force) {
    return End(local, force, false);
}

Error ShareConnections::SetAside(const QString& local) {
    return End(local, true, true);
}

// A null remote matches any remote, which End uses to forget a local name's login whatever share
// it named; the entry is erased, so each aside login is handed out once.
bool ShareConnections::TakeAside(const QString& local, const QString& remote, QString& user, SmbSession::Login& login) {
    std::lock_guard lock(mutex_);
    for (auto it = aside_.begin(); it != aside_.end(); ++it) {
        if (it->local.compare(local, Qt::CaseInsensitive) == 0 &&
            (remote.isNull() || it->remote.compare(remote, Qt::CaseInsensitive) == 0)) {
            user = it->user;
            login = std::move(it->login);
            aside_.erase(it);
            return true;
        }
    }
    return false;
}

void ShareConnections::PutAside(const QString& local, const QString& remote, const QString& user,
                                SmbSession::Login login) {
    std::lock_guard lock(mutex_);
    // At most one aside entry per local name: a new one replaces the old.
    std::erase_if(aside_, [&](const Aside& a) { return a.local.compare(local, Qt::CaseInsensitive) == 0; });
    aside_.push_back({local, remote, user, std::move(login)});
}

Error ShareConnections::End(const QString& local, bool force, bool aside) {
    const std::shared_ptr<Connection> connection = Find(local, false);
    if (connection == nullptr) {
        if (!aside) {
            // The user ends a share that automatic mode set aside: its login goes too.
            QString user;
            SmbSession::Login forgotten;
            TakeAside(local, QString(), user, forgotten);
            explicit_bzero(forgotten.password.data(), forgotten.password.size());
        }
        return Documented(ShareService::kErrorNotConnected);
    }
    // The connection's lock waits for any file call in progress and keeps new ones out while the
    // session is torn down; those take the same lock and then see the session gone.
    std::unique_lock calls(connection->mutex);
    // A file closed through the NETWORK folder a moment ago is closed on the share only when
    // the kernel releases it, after the program's close has returned: open files get a
    // short wait before they count.
    if (!force) {
        // wait_for releases the lock while it waits; Close notifies closed whenever it erases a
        // file, so the wait ends when the last file closes, or after releaseWait_.
        connection->closed.wait_for(calls, releaseWait_,
                                    [&] { return connection->session == nullptr || connection->files.empty(); });
    }
    if (connection->session == nullptr) {
        return Documented(ShareService::kErrorNotConnected);  // disconnected meanwhile
    }
    // Unforced, files still open after the wait refuse the disconnect, and the connection stays
    // listed and usable.
    if (!connection->files.empty() && !force) {
        return Documented(ShareService::kErrorOpenFiles);
    }
    {
        // Removed from the list before its files close, so Find no longer returns it; callers
        // already holding it see the null session once this connection's lock is released.
        std::lock_guard lock(mutex_);
        std::erase(connections_, connection);
    }
    // A forced end closes every file the folder still has open; later Close calls for these
    // handles get -EBADF.
    for (const auto& [handle, file] : connection->files) {
        connection->session->Close(file);
    }
    connection->files.clear();
    // The session's end wipes the password it kept for the library's logins.
    connection->session.reset();
    if (aside) {
        // PutAside takes the login by value, so the connection keeps its own copy, which its
        // destructor wipes when the last holder lets go.
        PutAside(connection->info.local, connection->info.remote, connection->info.user, connection->login);
    }
    // Wakes any other End waiting on this connection, which then finds the session gone and
    // answers not connected.
    connection->closed.notify_all();
    return {};
}

std::vector<ShareService::Connection> ShareConnections::List() const {
    std::lock_guard lock(mutex_);
    std::vector<ShareService::Connection> list;
    for (const std::shared_ptr<Connection>& c : connections_) {
        // Only the info fields are copied, so the list carries no login or password.
        list.push_back(c->info);
    }
    return list;
}

Error ShareConnections::Enumerate(const QString& path, std::vector<ShareService::Resource>& resources) {
    resources.clear();
    QString server;
    std::string url = "smb://";
    if (path.startsWith("\\\\")) {
        server = path.mid(2);
        if (server.endsWith('\\')) {
            server.chop(1);
        }
        // A server's name alone: the rules of a UNC name's server part, with any share.
        if (!ConnectStages::ParseRemote("\\\\" + server + "\\x")) {
            return Documented(ShareService::kErrorBadNetName);
        }
        url += QUrl::toPercentEncoding(server).toStdString() + "/";
    } else if (!path.isEmpty()) {
        if (!ConnectStages::ParseRemote("\\\\" + path + "\\x")) {
            return Documented(ShareService::kErrorBadNetName);
        }
        url += QUrl::toPercentEncoding(path).toStdString() + "/";
    }
    // The session's own credentials: a Kerberos ticket, else a guest.
    std::unique_ptr<SmbSession> session = sessions_(SmbSession::Login{});
    if (session == nullptr) {
        return Documented(ShareService::kErrorUnexpectedNetwork);
    }
    std::vector<SmbSession::Entry> entries;
    if (const int error = session->ListEntries(url, entries); error < 0) {
        // Errors that the server stage does not map answer as an unexpected network error.
        return Documented(ConnectStages::ServerStageError(-error).value_or(ShareService::kErrorUnexpectedNetwork));
    }
    using Type = ShareService::Resource::Type;
    for (const SmbSession::Entry& entry : entries) {
        const QString name = QString::fromStdString(entry.name);
        switch (entry.type) {
            case SmbSession::Entry::Workgroup:
                resources.push_back({Type::Workgroup, name, QString::fromStdString(entry.comment)});
                break;
            case SmbSession::Entry::Server:
                resources.push_back({Type::Server, "\\\\" + name, QString::fromStdString(entry.comment)});
                break;
            case SmbSession::Entry::FileShare:
            case SmbSession::Entry::PrinterShare:
            case SmbSession::Entry::CommsShare:
            case SmbSession::Entry::IpcShare:
                // Shares become full UNC names built from the requested server: file shares become
                // folders, printer shares printers, and comms and IPC shares Other.
                resources.push_back({entry.type == SmbSession::Entry::FileShare      ? Type::Folder
                                     : entry.type == SmbSession::Entry::PrinterShare ? Type::Printer
                                                                                     : Type::Other,
                                     "\\\\" + server + "\\" + name, QString::fromStdString(entry.comment)});
                break;
            default:
                break;  // files and folders: not what a server's list holds
        }
    }
    return {};
}

Error ShareConnections::Print(const QString& local, const QByteArray& job) {
    const std::shared_ptr<Connection> connection = Find(local, false);
    if (connection == nullptr) {
        return Documented(ShareService::kErrorNotConnected);
    }
    // Only a printer connection prints; a folder connection answers bad device type.
    if (connection->info.kind != ShareService::Kind::Printer) {
        return Documented(ShareService::kErrorBadDeviceType);
    }
    std::lock_guard lock(connection->mutex);
    if (connection->session == nullptr) {
        return Documented(ShareService::kErrorNotConnected);  // disconnected while this call waited
    }
    // Url({}) is the share's own URL with an empty path inside it.
    const int error = connection->session->Print(connection->Url({}), job.constData(), size_t(job.size()));
    return error < 0 ? Error::System(-error) : Error();
}

void ShareConnections::SetDomain(const QString& domain) {
    std::lock_guard lock(mutex_);
    domain_ = domain.toStdString();
}

std::vector<QString> ShareConnections::FolderNames() const {
    std::lock_guard lock(mutex_);
    std::vector<QString> names;
    for (const std::shared_ptr<Connection>& c : connections_) {
        if (c->info.kind == ShareService::Kind::Folder) {
            names.push_back(c->info.local);
        }
    }
    return names;
}

// Finds folder connections only, so the file calls never reach a printer; -ENOENT comes back both
// when no folder has that name and when it was disconnected.
int ShareConnections::WithSession(const QString& local, const std::function<int(Connection&)>& call) {
    const std::shared_ptr<Connection> connection = Find(local, true);
    if (connection == nullptr) {
        return -ENOENT;
    }
    // The connection lock is held for the whole call, so calls on one share run one at a time and
    // End waits for them.
    std::lock_guard lock(connection->mutex);
    if (connection->session == nullptr) {
        return -ENOENT;  // disconnected while this call waited for the lock
    }
    return call(*connection);
}

int ShareConnections::Stat(const QString& local, const std::string& path, struct stat& info) {
    if (!ValidPath(path)) {
        return -EINVAL;
    }
    return WithSession(local, [&](Connection& c) { return c.session->Stat(c.Url(path), info); });
}

int ShareConnections::List(const QString& local, const std::string& path,
                           const std::function<void(const std::string& name, const struct stat& info)>& each) {
    if (!ValidPath(path)) {
        return -EINVAL;
    }
    return WithSession(local, [&](Connection& c) { return c.session->ListFiles(c.Url(path), each); });
}

int ShareConnections::Open(const QString& local, const std::string& path, int flags, uint64_t& handle) {
    if (!ValidPath(path)) {
        return -EINVAL;
    }
    return WithSession(local, [&](Connection& c) {
        uint64_t file = 0;
        // O_CREAT is stripped so an open never makes a file; Create is the call that does.
        if (const int error = c.session->Open(c.Url(path), flags & ~O_CREAT, 0, file); error < 0) {
            return error;
        }
        // Handles are numbered from one counter shared by all connections, so two open files never
        // share a number while they coexist.
        handle = nextHandle_++;
        c.files[handle] = file;
        return 0;
    });
}

int ShareConnections::Create(const QString& local, const std::string& path, int flags, mode_t mode, uint64_t& handle) {
    if (!ValidPath(path)) {
        return -EINVAL;
    }
    return WithSession(local, [&](Connection& c) {
        uint64_t file = 0;
        if (const int error = c.session->Open(c.Url(path), flags | O_CREAT, mode, file); error < 0) {
            return error;
        }
        handle = nextHandle_++;
        c.files[handle] = file;
        return 0;
    });
}

int ShareConnections::Read(const QString& local, uint64_t handle, char* buffer, size_t size, off_t offset) {
    return WithSession(local, [&](Connection& c) {
        const auto it = c.files.find(handle);
        // The handle must be in this connection's table; a handle from another share or of a file
        // already closed gives -EBADF.
        return it == c.files.end() ? -EBADF : c.session->Read(it->second, buffer, size, offset);
    });
}

int ShareConnections::Write(const QString& local, uint64_t handle, const char* buffer, size_t size, off_t offset) {
    return WithSession(local, [&](Connection& c) {
        const auto it = c.files.find(handle);
        return it == c.files.end() ? -EBADF : c.session->Write(it->second, buffer, size, offset);
    });
}

int ShareConnections::Truncate(const QString& local, const std::string& path, off_t size) {
    if (!ValidPath(path)) {
        return -EINVAL;
    }
    return WithSession(local, [&](Connection& c) { return c.session->Truncate(c.Url(path), size); });
}

int ShareConnections::Close(const QString& local, uint64_t handle) {
    const int result = WithSession(local, [&](Connection& c) {
        const auto it = c.files.find(handle);
        if (it == c.files.end()) {
            return -EBADF;
        }
        const uint64_t file = it->second;
        // The entry goes and waiters are woken before the server close, so a waiting End sees the
        // file gone even when that close fails; the failure still reaches the caller.
        c.files.erase(it);
        c.closed.notify_all();
        return c.session->Close(file);
    });
    // A forced disconnect closed it already.
    return result == -ENOENT ? -EBADF : result;
}

int ShareConnections::MakeFolder(const QString& local, const std::string& path, mode_t mode) {
    if (!ValidPath(path)) {
        return -EINVAL;
    }
    return WithSession(local, [&](Connection& c) { return c.session->MakeFolder(c.Url(path), mode); });
}

int ShareConnections::RemoveFolder(const QString& local, const std::string& path) {
    if (!ValidPath(path)) {
        return -EINVAL;
    }
    return WithSession(local, [&](Connection& c) { return c.session->RemoveFolder(c.Url(path)); });
}

int ShareConnections::Remove(const QString& local, const std::string& path) {
    if (!ValidPath(path)) {
        return -EINVAL;
    }
    return WithSession(local, [&](Connection& c) { return c.session->Remove(c.Url(path)); });
}

int ShareConnections::Rename(const QString& local, const std::string& from, const std::string& to) {
    if (!ValidPath(from) || !ValidPath(to)) {
        return -EINVAL;
    }
    // Both URLs are built on one session's share, so a rename cannot move a file to another share.
    return WithSession(local, [&](Connection& c) { return c.session->Rename(c.Url(from), c.Url(to)); });
}
