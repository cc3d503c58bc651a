#pragma once

#include <QString>

#include "DeviceAddress.h"
#include "DeviceLink.h"

// Every text the installer shows.
namespace installer_text {

inline const QString kTitle = "Tarn Corvinet Installer";
inline const QString kReadmeTitle = "Tarn Corvinet Readme";
inline const QString kLicenseTitle = "Tarn Corvinet License";
inline const QString kInstallingTitle = "Installing Tarn Corvinet";
inline const QString kAccept = "I accept the terms in license agreement";
inline const QString kDecline = "I do not accept the terms in license agreement";
inline const QString kWaiting =
    "Waiting for the device establishing the connection...\n"
    "Please make sure your device is connected through USB networking or Wi-Fi and its SSH server is running.";

// The manual way, asked alone (Cancel during the wait) and after each failure.
inline const QString kManualQuestion =
    "You may install Tarn Corvinet manually by copying the package file to the device and open it in its "
    "package manager.\n\nWould you like to browse the package file folder and install it manually?";
inline const QString kNoConnection = "Failed to initialize the device connection!";
inline const QString kNoConnectionManual = kNoConnection + "\n\n" + kManualQuestion;
inline const QString kNotSupportedManual =
    "Failed to detect CPU type or OS version of the device or the system may not be supported!\n\n" + kManualQuestion;
inline const QString kNoPackageManual = "Failed to detect on the target device!\n\n" + kManualQuestion;
inline const QString kUnsupportedOs = "Unsupported OS!";
inline const QString kQuickStartGuide = "Do you want to see the \"Quick Start Guide\" in the Tarn Corvinet Help?";
inline const QString kHelpFile = "TarnCorvinetHelp.pdf";
inline const QString kInstalled = "Tarn Corvinet has been installed on the device.";
// What the device is doing while the window waits for it.
inline const QString kDetecting = "Asking the device for its system and processor...";
inline const QString kReadingHostKeys = "Reading the device's host keys...";
inline const QString kConnecting = "Connecting to the device...";
inline const QString kCopyingAndInstalling =
    "Copying the package to the device and installing it there. This may take some minutes.";
inline const QString kHostKeyNotTrustedManual =
    "The device's host key was not trusted, so the installer did not connect to it and stored nothing.\n\n" +
    kManualQuestion;

// The first contact: the device's host key fingerprints (one a line), to trust or not.
QString TrustHostKeysQuestion(const DeviceAddress& address, const QString& fingerprints);

// The failure of an installation (what failed, the device's last lines), then the manual way.
QString InstallFailedManual(const InstallResult& result);

// The user wants the guide, but the installer folder `folder` does not hold it.
QString HelpFileMissing(const QString& folder);

}  // namespace installer_text
