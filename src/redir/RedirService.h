#pragma once

#include <QString>
#include <functional>
#include <mutex>

#include "NetworkFolderFs.h"
#include "ShareConnections.h"
#include "ShareService.h"

// What the daemon answers on its control socket: the connections it holds and the NETWORK
// folder, mounted while its switch (RedirProtocol::NetworkFolderSwitchPath) is on.
class RedirService : public ShareService {
  public:
    // `quit` asks the daemon to end, as SIGTERM does (Restart, the control socket's "quit").
    RedirService(ShareConnections& connections, std::function<void()> quit);

    // At start: detaches a NETWORK folder that a daemon which died left mounted, then
    // mounts it again when the switch is on.
    void Start();
    // At the end: the folder goes first, so no file call reaches a closed connection.
    void Stop();

    Error Connect(const QString& local, const QString& remote, const QString& user, const QString& password,
                  Kind kind) override;
    Error Disconnect(const QString& local, bool force) override;
    Error SetAside(const QString& local) override;
    Error List(std::vector<Connection>& connections) override;
    Error Enumerate(const QString& path, std::vector<Resource>& resources) override;
    Error Print(const QString& local, const QByteArray& job) override;
    // The stored file, as LinuxShareService has it; the daemon applied it when it started.
    Error GetClientSettings(ClientSettings& settings) override;
    Error SetClientSettings(const ClientSettings& settings) override;
    // Asks the daemon to end once this answer is out; the next client starts a new one.
    Error Restart() override;
    QString NetworkFolder() override;
    bool NetworkFolderEnabled() override;
    // Mounts or unmounts, then keeps the switch; a folder that cannot be mounted leaves the
    // switch as it was and answers EIO (the reason goes to the daemon's log).
    Error SetNetworkFolderEnabled(bool on) override;

  private:
    bool MountFolder();

    ShareConnections& connections_;
    std::function<void()> quit_;
    std::mutex folderMutex_;  // two clients may switch at once
    NetworkFolderFs folder_;
};
