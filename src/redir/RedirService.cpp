/*
 * Serves the control socket's requests by handing the share calls to ShareConnections and keeping
 * the NETWORK folder, a NetworkFolderFs mount over those connections, in step with its switch
 * file. Start, Stop and SetNetworkFolderEnabled each take folderMutex_, so a mount, an unmount and
 * the switch write never interleave between two callers, and MountFolder runs only under that
 * lock. The switch file is the lasting state: Start reads it to decide whether to mount, and
 * SetNetworkFolderEnabled rewrites it only after its mount or unmount step.
 */
#include "RedirService.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>

#include "FileManagerPlaces.h"
#include "RedirProtocol.h"

namespace {

// Whether `path` is a mount point, a dead one included (a FUSE mount whose daemon died
// answers every call with ENOTCONN).
bool IsMountPoint(const QString& path) {
    struct stat folder {};
    struct stat parent {};
    const QByteArray native = QFile::encodeName(path);
    // A dead FUSE mount fails stat with ENOTCONN and counts as mounted, so Start can detach it;
    // any other failure, such as a missing folder, counts as not mounted.
    if (stat(native.constData(), &folder) != 0) {
        return errno == ENOTCONN;
    }
    // A mount point lies on another device than its parent: for a folder a/b the parent a is
    // checked, and differing st_dev values mean something is mounted at a/b.
    return stat(QFile::encodeName(QFileInfo(path).path()).constData(), &parent) == 0 && folder.st_dev != parent.st_dev;
}

bool WriteSwitch(bool on) {
    const QString path = RedirProtocol::NetworkFolderSwitchPath();
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes a temporary file and renames it over the switch on commit, so a reader sees
    // the old line or the new one, never a partial one.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(on ? "1\n" : "0\n") == 2 && file.commit();
}

}  // namespace

RedirService::RedirService(ShareConnections& connections, std::function<void()> quit)
    : connections_(connections), quit_(std::move(quit)) {}

void RedirService::Start() {
    std::lock_guard lock(folderMutex_);
    const QString path = NetworkFolder();
    if (IsMountPoint(path)) {
        NetworkFolderFs::UnmountStale(path);
    }
    if (NetworkFolderEnabled()) {
        MountFolder();
    }
}

void RedirService::Stop() {
    std::lock_guard lock(folderMutex_);
    folder_.Unmount();
}

bool RedirService::MountFolder() {
    QString why;
    // The mount is skipped when the folder is already mounted, so switching on twice only adds the
    // sidebar entries again.
    if (!folder_.IsMounted() && !folder_.Mount(NetworkFolder(), connections_, why)) {
        fprintf(stderr, "corvinet-redir: %s\n", qPrintable(why));
        return false;
    }
    // The sidebars are a convenience: the folder works without them.
    if (!FileManagerPlaces::Add(NetworkFolder(), why)) {
        fprintf(stderr, "corvinet-redir: %s\n", qPrintable(why));
    }
    return true;
}

Error RedirService::Connect(const QString& local, const QString& remote, const QString& user, const QString& password,
                            Kind kind) {
    return connections_.Connect(local, remote, user, password, kind);
}

Error RedirService::Disconnect(const QString& local, bool force) {
    return connections_.Disconnect(local, force);
}

Error RedirService::SetAside(const QString& local) {
    return connections_.SetAside(local);
}

Error RedirService::List(std::vector<Connection>& connections) {
    connections = connections_.List();
    return {};
}

Error RedirService::Enumerate(const QString& path, std::vector<Resource>& resources) {
    return connections_.Enumerate(path, resources);
}

Error RedirService::Print(const QString& local, const QByteArray& job) {
    return connections_.Print(local, job);
}

Error RedirService::GetClientSettings(ClientSettings& settings) {
    return RedirProtocol::ReadClientSettings(RedirProtocol::ClientSettingsPath(), settings);
}

Error RedirService::SetClientSettings(const ClientSettings& settings) {
    return RedirProtocol::WriteClientSettings(RedirProtocol::ClientSettingsPath(), settings);
}

Error RedirService::Restart() {
    quit_();
    return {};
}

QString RedirService::NetworkFolder() {
    return RedirProtocol::NetworkFolderPath();
}

bool RedirService::NetworkFolderEnabled() {
    return RedirProtocol::NetworkFolderSwitchOn();
}

Error RedirService::SetNetworkFolderEnabled(bool on) {
    std::lock_guard lock(folderMutex_);
    // The switch is written only after the mount worked, so a failed mount leaves the stored state
    // as it was.
    if (on && !MountFolder()) {
        return Error::System(EIO);
    }
    if (!on) {
        folder_.Unmount();
        // The unmount and the sidebar removal both run whatever their outcome; a failed removal is
        // only logged and does not stop the switch write.
        if (QString why; !FileManagerPlaces::Remove(NetworkFolder(), why)) {
            fprintf(stderr, "corvinet-redir: %s\n", qPrintable(why));
        }
    }
    return WriteSwitch(on) ? Error() : Error::LastSystemError();
}
