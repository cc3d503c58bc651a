#pragma once

#include <QString>

class DeviceLink;
class InstallerPrompts;
struct DeviceAddress;

// Process exit codes of the installer.
enum InstallerExit { kInstallerDone = 0, kInstallFailed = 1, kNoDeviceConnection = -1 };

// The whole installer from the readme to the last offer, with the packages of `folder`,
// the device on `link` at `address`; returns the process's exit code. `tickMs` paces the
// wait for the device.
int RunInstaller(const QString& folder, DeviceLink& link, const DeviceAddress& address, InstallerPrompts& prompts,
                 int tickMs = 1000);
