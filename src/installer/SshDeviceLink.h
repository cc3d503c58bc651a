#pragma once

#include <QProcess>
#include <QStringList>
#include <memory>

#include "DeviceAddress.h"
#include "DeviceLink.h"

// The device link through the OpenSSH client. Every call is an `ssh` started with an
// argument vector (never a shell on the desktop) in batch mode: keys only, and a host
// key that changed is refused, never replaced.
class SshDeviceLink : public DeviceLink {
  public:
    // `options` go to ssh before everything else (the lab's own `-F` configuration).
    explicit SshDeviceLink(DeviceAddress address, QStringList options = {});
    ~SshDeviceLink() override;

    bool ClientPresent() override;
    bool Start() override;
    Connection State() override;
    std::optional<QString> Detect() override;
    InstallResult Install(const QString& package, const QString& password) override;

  private:
    QStringList Arguments(const QString& remoteCommand) const;
    // Runs `remoteCommand` with `input` on its standard input and waits for its end.
    bool Run(QProcess& process, const QString& remoteCommand, const QByteArray& input);

    DeviceAddress address_;
    QStringList options_;
    std::unique_ptr<QProcess> probe_;
    Connection state_ = Connection::Waiting;
};
