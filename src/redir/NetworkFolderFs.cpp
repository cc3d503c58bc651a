#define FUSE_USE_VERSION 312
#include "NetworkFolderFs.h"

#include <fuse3/fuse.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct OpenFile {
    QString local;
    uint64_t handle = 0;
};

// One open folder of a share: its entries as the server listed them, with their attributes,
// handed to the kernel in as many pieces as it asks for. The first piece lists the folder
// again (as does a rewind), the later ones read on where the last stopped.
struct FolderListing {
    std::vector<std::pair<std::string, struct stat>> entries;
    int error = 0;
};

}  // namespace

struct NetworkFolderFs::State {
    NetworkFolderFiles* files = nullptr;
    struct timespec mounted = {};  // the times of the folders that are ours, not a server's
    // The files open now, closed on the servers at unmount: the kernel sends no release
    // for a file still open when the device goes. The lock guards the set only.
    std::mutex openMutex;
    std::set<OpenFile*> open;
    std::set<FolderListing*> folders;  // the same for the open folders' listings

    bool AllReleased() {
        std::lock_guard lock(openMutex);
        return open.empty() && folders.empty();
    }
};

namespace {

using State = NetworkFolderFs::State;

State& Shared() {
    return *static_cast<State*>(fuse_get_context()->private_data);
}

// A path of the NETWORK folder split at its first name: the share's local name (empty for
// the folder's root) and the path inside that share ("/" for the share's own root).
struct Place {
    QString local;
    std::string inside = "/";
    bool IsRoot() const { return local.isEmpty(); }
    // The root or one of its names: the shares themselves, which are not the servers' to change.
    bool IsOurs() const { return inside == "/"; }
};

Place Where(const char* path) {
    std::string_view rest(path);
    while (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    }
    Place place;
    size_t slash = rest.find('/');
    place.local = QString::fromUtf8(rest.substr(0, slash));
    if (slash != std::string_view::npos && slash + 1 < rest.size()) {
        place.inside = std::string(rest.substr(slash));
    }
    return place;
}

bool IsFolderShare(const QString& local) {
    std::vector<QString> names = Shared().files->FolderNames();
    return std::find(names.begin(), names.end(), local) != names.end();
}

// A name the root can list: one path component, not "." or "..".
bool IsEntryName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// The folder belongs to the user who mounted it, whatever owner the server reports: the
// daemon is that user's, and a file manager decides from the owner whether it may write.
void MakeOwn(struct stat& info) {
    info.st_uid = getuid();
    info.st_gid = getgid();
}

void FolderAttributes(struct stat& info, mode_t mode) {
    info = {};
    info.st_mode = S_IFDIR | mode;
    info.st_nlink = 2;
    MakeOwn(info);
    info.st_atim = info.st_mtim = info.st_ctim = Shared().mounted;
}

OpenFile& Opened(const fuse_file_info* fi) {
    return *reinterpret_cast<OpenFile*>(fi->fh);
}

void* Init(fuse_conn_info* connection, fuse_config* config) {
    // Every piece of a listing comes with the entries' attributes (READDIRPLUS, see ReadDir):
    // the kernel's adaptive mode would ask for plain pieces after the first one when
    // nothing was looked up in between, which is how ls reads a large folder before it
    // looks at the entries.
    connection->want &= ~unsigned(FUSE_CAP_READDIRPLUS_AUTO);
    // Short caches: the files change on the server behind our back, and a share that goes
    // away must leave the listing soon.
    config->entry_timeout = 1;
    config->attr_timeout = 1;
    config->negative_timeout = 0;
    // libfuse would otherwise rename a removed open file to ".fuse_hidden..." on the
    // server, where it stays for good if the daemon ends first.
    config->hard_remove = 1;
    return fuse_get_context()->private_data;
}

// A null path is an open file that was removed (hard_remove): the calls that need a
// path have none to give to the server.
int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
    if (path == nullptr) {
        return -ENOENT;
    }
    Place at = Where(path);
    if (at.IsRoot()) {
        FolderAttributes(*info, 0555);
        return 0;
    }
    if (at.IsOurs()) {
        // Answered without the server, so that listing the root with its attributes never
        // waits for a share that stopped answering.
        if (!IsFolderShare(at.local)) {
            return -ENOENT;
        }
        FolderAttributes(*info, 0755);
        return 0;
    }
    int result = Shared().files->Stat(at.local, at.inside, *info);
    if (result == 0) {
        MakeOwn(*info);
    }
    return result;
}

FolderListing& Listed(const fuse_file_info* fi) {
    return *reinterpret_cast<FolderListing*>(fi->fh);
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
            fuse_readdir_flags) {
    if (path == nullptr) {
        return -ENOENT;
    }
    Place at = Where(path);
    const auto none = static_cast<fuse_fill_dir_flags>(0);
    if (at.IsRoot()) {
        fill(buffer, ".", nullptr, 0, none);
        fill(buffer, "..", nullptr, 0, none);
        struct stat folder = {};
        folder.st_mode = S_IFDIR;
        for (const QString& name : Shared().files->FolderNames()) {
            QByteArray utf8 = name.toUtf8();
            if (IsEntryName(utf8)) {
                fill(buffer, utf8.constData(), &folder, 0, none);
            }
        }
        return 0;
    }
    // A share's folder goes to the kernel with each entry's attributes, which it keeps as
    // it keeps a lookup's: a file manager or `ls -l` that lists a folder and then looks at
    // every entry would otherwise cost a server round trip per entry. libfuse passes the
    // attributes on only for entries filled with their offsets, in the kernel's pieces.
    FolderListing& listing = Listed(fi);
    if (offset == 0) {
        listing.entries.clear();
        struct stat folder = {};
        folder.st_mode = S_IFDIR;
        listing.entries.emplace_back(".", folder);
        listing.entries.emplace_back("..", folder);
        listing.error =
            Shared().files->List(at.local, at.inside, [&](const std::string& name, const struct stat& info) {
                if (IsEntryName(QByteArray::fromStdString(name))) {
                    listing.entries.emplace_back(name, info);
                    MakeOwn(listing.entries.back().second);
                }
            });
    }
    if (listing.error != 0) {
        return listing.error;
    }
    for (size_t next = size_t(std::max<off_t>(offset, 0)); next < listing.entries.size(); ++next) {
        const auto& [name, info] = listing.entries[next];
        const bool own = next < 2;  // "." and "..": no attributes of the server's
        if (fill(buffer, name.c_str(), &info, off_t(next + 1), own ? none : FUSE_FILL_DIR_PLUS) != 0) {
            break;  // the kernel's piece is full; it asks again from this entry on
        }
    }
    return 0;
}

void Keep(std::unique_ptr<OpenFile> file, fuse_file_info* fi) {
    State& shared = Shared();
    std::lock_guard lock(shared.openMutex);
    shared.open.insert(file.get());
    fi->fh = reinterpret_cast<uint64_t>(file.release());
}

int OpenFolder(const char*, fuse_file_info* fi) {
    State& shared = Shared();
    auto listing = std::make_unique<FolderListing>();
    std::lock_guard lock(shared.openMutex);
    shared.folders.insert(listing.get());
    fi->fh = reinterpret_cast<uint64_t>(listing.release());
    return 0;
}

int ReleaseFolder(const char*, fuse_file_info* fi) {
    State& shared = Shared();
    std::unique_ptr<FolderListing> listing(&Listed(fi));
    std::lock_guard lock(shared.openMutex);
    shared.folders.erase(listing.get());
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    Place at = Where(path);
    if (at.IsOurs()) {
        return -EISDIR;
    }
    auto file = std::make_unique<OpenFile>(OpenFile{at.local, 0});
    int result = Shared().files->Open(at.local, at.inside, fi->flags, file->handle);
    if (result == 0) {
        Keep(std::move(file), fi);
    }
    return result;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    Place at = Where(path);
    if (at.IsOurs()) {
        return -EACCES;  // the root holds only the connected shares
    }
    auto file = std::make_unique<OpenFile>(OpenFile{at.local, 0});
    int result = Shared().files->Create(at.local, at.inside, fi->flags, mode, file->handle);
    if (result == 0) {
        Keep(std::move(file), fi);
    }
    return result;
}

// The kernel takes a short read for the end of the file, so a read is repeated until it
// is full or the server has no more; an error midway fails the whole read, which would
// otherwise show the file cut short.
int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const OpenFile& file = Opened(fi);
    size_t done = 0;
    while (done < size) {
        int got = Shared().files->Read(file.local, file.handle, buffer + done, size - done, offset + off_t(done));
        if (got < 0) {
            return got;
        }
        if (got == 0) {
            break;
        }
        done += size_t(got);
    }
    return int(done);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const OpenFile& file = Opened(fi);
    size_t done = 0;
    while (done < size) {
        int put = Shared().files->Write(file.local, file.handle, buffer + done, size - done, offset + off_t(done));
        if (put <= 0) {
            if (done > 0) {
                break;
            }
            return put < 0 ? put : -EIO;
        }
        done += size_t(put);
    }
    return int(done);
}

int Release(const char*, fuse_file_info* fi) {
    State& shared = Shared();
    std::unique_ptr<OpenFile> file(&Opened(fi));
    {
        std::lock_guard lock(shared.openMutex);
        shared.open.erase(file.get());
    }
    return shared.files->Close(file->local, file->handle);
}

int Truncate(const char* path, off_t size, fuse_file_info*) {
    if (path == nullptr) {
        return -ENOENT;
    }
    Place at = Where(path);
    if (at.IsOurs()) {
        return -EISDIR;
    }
    return Shared().files->Truncate(at.local, at.inside, size);
}

int MakeFolder(const char* path, mode_t mode) {
    Place at = Where(path);
    if (at.IsOurs()) {
        return -EACCES;
    }
    return Shared().files->MakeFolder(at.local, at.inside, mode);
}

int RemoveFolder(const char* path) {
    Place at = Where(path);
    if (at.IsOurs()) {
        return -EACCES;  // a share goes by disconnecting it, not by removing its folder
    }
    return Shared().files->RemoveFolder(at.local, at.inside);
}

int Remove(const char* path) {
    Place at = Where(path);
    if (at.IsOurs()) {
        return -EACCES;
    }
    return Shared().files->Remove(at.local, at.inside);
}

int Rename(const char* from, const char* to, unsigned int flags) {
    // The server cannot promise RENAME_NOREPLACE or RENAME_EXCHANGE; callers such as Qt
    // fall back to a plain rename on EINVAL.
    if (flags != 0) {
        return -EINVAL;
    }
    Place source = Where(from);
    Place target = Where(to);
    if (source.IsOurs() || target.IsOurs()) {
        return -EACCES;
    }
    if (source.local != target.local) {
        return -EXDEV;  // two shares are two servers' file systems: mv copies instead
    }
    return Shared().files->Rename(source.local, source.inside, target.inside);
}

// SMB keeps no Unix modes, and the server sets a file's times itself: taking these as done
// lets cp, touch and editors finish instead of failing on a detail the share cannot hold.
int ChangeMode(const char*, mode_t, fuse_file_info*) {
    return 0;
}
int ChangeTimes(const char*, const struct timespec*, fuse_file_info*) {
    return 0;
}

fuse_operations Operations() {
    fuse_operations ops = {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.opendir = OpenFolder;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseFolder;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.release = Release;
    ops.truncate = Truncate;
    ops.mkdir = MakeFolder;
    ops.rmdir = RemoveFolder;
    ops.unlink = Remove;
    ops.rename = Rename;
    ops.chmod = ChangeMode;
    ops.utimens = ChangeTimes;
    return ops;
}

// A mount point as mountinfo writes it: space, tab, newline and backslash as octal
// escapes ("\040").
QByteArray Unescaped(const QByteArray& field) {
    QByteArray plain;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool ok = false;
        int value = field[i] == '\\' ? field.mid(i + 1, 3).toInt(&ok, 8) : 0;
        if (ok && i + 3 < field.size() && value < 256) {
            plain += char(value);
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

// The file system type mounted at `path` ("fuse.corvinet"), from /proc/self/mountinfo,
// which reads without touching the mount itself: a dead FUSE mount answers nothing but
// ENOTCONN. The last mount at a path is the one that shows.
std::optional<QString> MountedType(const QString& path) {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::optional<QString> type;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "36 35 98:0 /root /mount/point options... - type source super-options"
        QList<QByteArray> fields = line.split(' ');
        qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 5 || dash + 1 >= fields.size()) {
            continue;
        }
        if (QFile::decodeName(Unescaped(fields[4])) == path) {
            type = QString::fromUtf8(fields[dash + 1]);
        }
    }
    return type;
}

// A lookup of a name that no cache holds (negative entries are not kept) is a request
// the kernel must hand to the file system.
void AskOnce(const QByteArray& path) {
    struct stat info;
    ::stat((path + "/.corvinet-stop").constData(), &info);
}

}  // namespace

NetworkFolderFs::NetworkFolderFs() = default;

NetworkFolderFs::~NetworkFolderFs() {
    Unmount();
}

QString NetworkFolderFs::DefaultPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        return {};
    }
    return runtime + QStringLiteral("/corvinet/NETWORK");
}

bool NetworkFolderFs::Mount(const QString& path, NetworkFolderFiles& files, QString& why) {
    if (fuse_ != nullptr) {
        why = QStringLiteral("The NETWORK folder is already mounted at %1.").arg(path_);
        return false;
    }
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (std::optional<QString> type = MountedType(clean)) {
        if (*type != QStringLiteral("fuse.corvinet")) {
            why = QStringLiteral("%1 already holds a file system of type %2.").arg(clean, *type);
            return false;
        }
        if (!UnmountStale(clean)) {
            why = QStringLiteral("A NETWORK folder left at %1 by a daemon that ended cannot be detached.").arg(clean);
            return false;
        }
    }
    if (!QDir().mkpath(clean)) {
        why = QStringLiteral("The folder %1 cannot be created.").arg(clean);
        return false;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = QStringLiteral("/dev/fuse cannot be opened: %1.").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }

    state_ = std::make_unique<State>();
    state_->files = &files;
    clock_gettime(CLOCK_REALTIME, &state_->mounted);
    // No allow_other: the folder is only for the user whose connections it shows. No
    // default_permissions: the server decides who may do what.
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    for (const char* arg : {"corvinet", "-o", "fsname=corvinet,subtype=corvinet"}) {
        fuse_opt_add_arg(&args, arg);
    }
    const fuse_operations ops = Operations();
    fuse_ = fuse_new(&args, &ops, sizeof ops, state_.get());
    fuse_opt_free_args(&args);
    if (fuse_ == nullptr) {
        why = QStringLiteral("The NETWORK folder's file system cannot be set up.");
        state_.reset();
        return false;
    }
    if (fuse_mount(fuse_, QFile::encodeName(clean).constData()) != 0) {
        why = QStringLiteral("The NETWORK folder cannot be mounted at %1.").arg(clean);
        fuse_destroy(fuse_);
        fuse_ = nullptr;
        state_.reset();
        return false;
    }
    path_ = clean;
    loop_ = std::thread([fuse = fuse_] {
        fuse_loop_config* config = fuse_loop_cfg_create();
        // Each share's calls queue on its own connection; enough workers that a few shares
        // that stopped answering leave some for the others and the root.
        fuse_loop_cfg_set_max_threads(config, 64);
        fuse_loop_mt(fuse, config);
        fuse_loop_cfg_destroy(config);
    });
    return true;
}

void NetworkFolderFs::Unmount() {
    if (fuse_ == nullptr) {
        return;
    }
    // The kernel sends the release of a file or folder after close has returned, and none
    // once the device is closed: those just closed get a moment to arrive, so that their
    // handles are closed on the servers by their own release and libfuse frees its
    // listings. Files that stay open are closed below.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         !state_->AllReleased() && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fuse_exit(fuse_);
    // Workers that wait on the device see the exit only with their next request. The
    // lookup runs on its own thread: should the loop already have ended, it waits until
    // fuse_unmount closes the device below and then fails.
    std::thread ask(AskOnce, QFile::encodeName(path_));
    loop_.join();
    // Closes the device first (a call still waiting gets ENOTCONN), then detaches lazily.
    fuse_unmount(fuse_);
    ask.join();
    for (OpenFile* file : state_->open) {
        state_->files->Close(file->local, file->handle);
        delete file;
    }
    for (FolderListing* listing : state_->folders) {
        delete listing;
    }
    fuse_destroy(fuse_);
    fuse_ = nullptr;
    state_.reset();
    connections_.reset();
    path_.clear();
}

bool NetworkFolderFs::UnmountStale(const QString& path) {
    QByteArray native = QFile::encodeName(path);
    if (::umount2(native.constData(), MNT_DETACH) == 0) {
        return true;
    }
    if (errno != EPERM) {
        return false;
    }
    // A user's FUSE mount is detached by the setuid helper that made it.
    QProcess helper;
    helper.start(QStringLiteral("fusermount3"),
                 {QStringLiteral("-u"), QStringLiteral("-z"), QStringLiteral("--"), path});
    if (!helper.waitForFinished(5000)) {
        helper.kill();
        helper.waitForFinished(1000);
        return false;
    }
    return helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}
