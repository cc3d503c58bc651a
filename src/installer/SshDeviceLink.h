#pragma once

#include <QProcess>
#include <QStringList>
#include <atomic>
#include <memory>

#include "DeviceAddress.h"
#include "DeviceLink.h"

// The device link through the OpenSSH client. Every call is an `ssh` started with an
// argument vector (never a shell on the desktop) in batch mode, keys only, against one
// known-hosts file with strict checking: a device whose key is not in it is not talked to
// until the user trusts the key that ssh-keyscan reads (trust on first use), and a host
// key that changed is refused, never replaced.
class SshDeviceLink : public DeviceLink {
  public:
    // `knownHosts`: the file of trusted host keys (UserKnownHosts() for the user's own).
    // `options` go to ssh before everything else (the lab's own `-F` configuration).
    SshDeviceLink(DeviceAddress address, QString knownHosts, QStringList options = {});
    ~SshDeviceLink() override;

    // ~/.ssh/known_hosts
    static QString UserKnownHosts();

    bool ClientPresent() override;
    bool Start() override;
    Connection State() override;
    std::optional<HostKeys> ScanHostKeys() override;
    Connection TrustHostKeys(const HostKeys& keys) override;
    std::optional<QString> Detect() override;
    InstallResult Install(const QString& package, const QString& password) override;
    void Cancel() override;

  private:
    QStringList Arguments(const QString& remoteCommand) const;
    // Runs `remoteCommand` with `input` on its standard input and waits for its end.
    bool Run(QProcess& process, const QString& remoteCommand, const QByteArray& input);
    // Runs a program of the desktop and waits for its end; true when it ended with 0.
    bool RunLocal(QProcess& process, const QString& program, const QStringList& arguments);
    // Waits for the end of a started `process`; true when it ended by itself (not killed,
    // not crashed), whatever its exit code.
    bool Finish(QProcess& process);

    DeviceAddress address_;
    QString knownHosts_;
    QStringList options_;
    std::unique_ptr<QProcess> probe_;
    Connection state_ = Connection::Waiting;
    std::atomic<bool> cancelled_ = false;
};
