#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Where the wait for the device stands. UnknownHostKey, Failed and Abandoned end the wait
// as Connected does; Waiting goes on (there is no time limit: the user ends it with Cancel).
// UnknownHostKey: the device answered, but with a host key that is not trusted yet (the
// first contact); nothing else goes to it before the user trusts that key.
enum class Connection { Waiting, Connected, UnknownHostKey, Failed, Abandoned };

// A device's host keys as read from it, not trusted yet.
struct HostKeys {
    QByteArray lines;      // known-hosts lines, one per key: exactly what is stored once trusted
    QString fingerprints;  // the fingerprints of those keys, one line each, for the user to compare
};

// What an installation on the device came to.
struct InstallResult {
    bool copied = false;      // the package reached the device
    bool authorised = false;  // sudo on the device accepted the password
    int status = -1;          // the package manager's exit status (0 installed), -1 when it did not run
    QString output;           // the last lines of what the device printed
};

// The desktop's link to the handheld: reaching it, asking it what it is and installing a
// package on it. The wizard polls State() from its timer, so nothing here may block the
// window while the device is awaited. The calls after that wait on the device (Install
// for minutes): the wizard makes them on a worker thread, and Cancel ends them from the
// window's thread.
class DeviceLink {
  public:
    virtual ~DeviceLink() = default;

    // The programs that reach the device are installed on the desktop.
    virtual bool ClientPresent() = 0;
    // Starts reaching the device; false when that cannot even begin.
    virtual bool Start() = 0;
    // Never blocks; once final, the state stays.
    virtual Connection State() = 0;
    // After UnknownHostKey: reads the device's host keys without trusting them; nothing
    // when the device gave none.
    virtual std::optional<HostKeys> ScanHostKeys() = 0;
    // Trusts `keys` (as ScanHostKeys gave them, shown to and accepted by the user) and
    // reaches the device with them; Connected, or Failed when that did not work.
    virtual Connection TrustHostKeys(const HostKeys& keys) = 0;
    // The device's answer to the detection command (DeviceFacts.h), nothing when it gave none.
    virtual std::optional<QString> Detect() = 0;
    // Copies `package` to the device and installs it there, waiting for the end.
    // `password` unlocks the device's administrator rights.
    virtual InstallResult Install(const QString& package, const QString& password) = 0;
    // From any thread: the call in progress ends at once (the program it waits for is
    // killed) and returns as failed, and so does every later one of these waiting calls.
    virtual void Cancel() = 0;
};
