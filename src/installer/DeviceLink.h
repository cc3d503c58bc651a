#pragma once

#include <QString>
#include <optional>

// Where the wait for the device stands. Failed and Abandoned end the wait as Connected
// does; Waiting goes on (there is no time limit: the user ends it with Cancel).
enum class Connection { Waiting, Connected, Failed, Abandoned };

// What an installation on the device came to.
struct InstallResult {
    bool copied = false;  // the package reached the device
    int status = -1;      // the package manager's exit status (0 installed), -1 when it did not run
    QString output;       // the last lines of what the device printed
};

// The desktop's link to the handheld: reaching it, asking it what it is and installing a
// package on it. The wizard polls State() from its timer, so nothing here may block the
// window while the device is awaited.
class DeviceLink {
  public:
    virtual ~DeviceLink() = default;

    // The program that reaches the device is installed on the desktop.
    virtual bool ClientPresent() = 0;
    // Starts reaching the device; false when that cannot even begin.
    virtual bool Start() = 0;
    // Never blocks; once final, the state stays.
    virtual Connection State() = 0;
    // The device's answer to the detection command (DeviceFacts.h), nothing when it gave none.
    virtual std::optional<QString> Detect() = 0;
    // Copies `package` to the device and installs it there, waiting for the end.
    // `password` unlocks the device's administrator rights.
    virtual InstallResult Install(const QString& package, const QString& password) = 0;
};
