#pragma once

#include <QString>
#include <optional>

#include "DeviceAddress.h"

// The questions the wizard asks beyond its dialogs; tests answer them from a script.
class InstallerPrompts {
  public:
    virtual ~InstallerPrompts() = default;

    // Where the device is, starting from `last`; nothing when the user cancels.
    virtual std::optional<DeviceAddress> AskDeviceAddress(const DeviceAddress& last) = 0;
    // The device user's password for its administrator rights; nothing when cancelled.
    virtual std::optional<QString> AskPassword(const DeviceAddress& address) = 0;
    // On the first contact with the device: are these host keys (their fingerprints, one
    // a line) the device's own? Yes trusts them for this and every later connection.
    virtual bool TrustHostKeys(const DeviceAddress& address, const QString& fingerprints) = 0;
};

// The questions as Qt dialogs.
class QtInstallerPrompts : public InstallerPrompts {
  public:
    std::optional<DeviceAddress> AskDeviceAddress(const DeviceAddress& last) override;
    std::optional<QString> AskPassword(const DeviceAddress& address) override;
    bool TrustHostKeys(const DeviceAddress& address, const QString& fingerprints) override;
};
