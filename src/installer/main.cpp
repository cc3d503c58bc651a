/*
 * Sets up the Qt application and registers the UI and shell services with the platform. It reads
 * the saved device address from the installer folder, asks for one only when that is not valid,
 * saves the answer, and hands the rest to RunInstaller.
 */
#include <QApplication>

#include "DeviceAddress.h"
#include "InstallerFiles.h"
#include "InstallerPrompts.h"
#include "InstallerSequence.h"
#include "LinuxShell.h"
#include "Platform.h"
#include "QtUiServices.h"
#include "SshDeviceLink.h"

// deskinstall: installs Corvinet from the desktop onto a Linux handheld over SSH.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("deskinstall");
    QtUiServices ui;
    LinuxShell shell;
    // ui and shell are locals of main, so the platform holds them only while main runs.
    Platform::Current().ui = &ui;
    Platform::Current().shell = &shell;

    const QString folder = InstallerFolder();
    QtInstallerPrompts prompts;
    DeviceAddress address = LoadDeviceAddress(folder);
    if (!address.IsValid()) {
        const std::optional<DeviceAddress> asked = prompts.AskDeviceAddress(address);
        if (!asked) {
            // Cancelling the address form exits with code 0, not as a failure.
            return kInstallerDone;
        }
        address = *asked;
        SaveDeviceAddress(folder, address);
    }
    SshDeviceLink link(address, SshDeviceLink::UserKnownHosts());
    return RunInstaller(folder, link, address, prompts);
}
