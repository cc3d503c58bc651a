#pragma once

#include <QString>

// How the desktop reaches the handheld over SSH.
struct DeviceAddress {
    QString host;
    QString user;
    int port = 22;

    // A host and user that ssh cannot mistake for options, a port in range.
    bool IsValid() const;
};

// The address the wizard asked for last: "deskinstall.ini" beside the installer when that
// file exists (a copy on a stick keeps its device), else deskinstall.ini in
// $XDG_CONFIG_HOME/corvinet. Nothing else is kept; never the password.
DeviceAddress LoadDeviceAddress(const QString& installerFolder);
void SaveDeviceAddress(const QString& installerFolder, const DeviceAddress& address);
