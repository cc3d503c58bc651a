/*
 * Runs the whole installer and returns its exit code. RunInstaller shows the readme and the
 * licence, going back and forth on Back, then turns the licence Result into a path: straight to
 * InstallOnDevice, or through TrustThenInstall on a first contact. Each call that waits on the
 * device goes through OffWindow, whose outer optional is empty only on a cancel, while the inner
 * value is what the device gave.
 */
#include "InstallerSequence.h"

#include "CDlgDeviceWork.h"
#include "CDlgLicense.h"
#include "CDlgWellcome.h"
#include "DeviceFacts.h"
#include "DeviceLink.h"
#include "InstallerFiles.h"
#include "InstallerOffers.h"
#include "InstallerPrompts.h"
#include "InstallerText.h"
#include "Platform.h"
#include "UiServices.h"

namespace {

void Tell(const QString& text, UiServices::Icon icon) {
    Platform::Ui().MessageBox(text, installer_text::kTitle, icon, UiServices::Buttons::Ok);
}

// The guide is offered whatever the user answers to the manual installation.
int EndWithManualOffer(const QString& folder, const QString& question) {
    OfferManualInstallation(folder, question);
    OfferQuickStartGuide(folder);
    return kInstallerDone;
}

// The user cancelled a call on the device: the automatic way ends as a Cancel during the
// wait for the device ends it, and nothing claims what the call did not finish.
int EndCancelled(const QString& folder) {
    OfferManualInstallationAfterCancel(folder);
    return kInstallerDone;
}

// Makes `call`, which waits on the device, off the window's thread while a dialog says
// `what`; nothing when the user cancelled it.
template <class Call>
auto OffWindow(DeviceLink& link, const QString& what, Call call) {
    // The dialog is a temporary: its destructor stops the worker once Run has returned.
    return CDlgDeviceWork(link, what).Run(std::move(call));
}

// Nothing when the device gave no usable answer or is no Linux system (said to the user).
std::optional<DeviceFacts> FactsOf(const std::optional<QString>& answer) {
    // Output of the wrong shape gives nothing without a message; only a parse that shows a
    // non-Linux system is told to the user.
    std::optional<DeviceFacts> facts = answer ? ParseDeviceFacts(*answer) : std::nullopt;
    if (facts && !IsLinux(*facts)) {
        Tell(installer_text::kUnsupportedOs, UiServices::Icon::Information);
        return std::nullopt;
    }
    return facts;
}

int InstallOnDevice(const QString& folder, DeviceLink& link, const DeviceAddress& address, InstallerPrompts& prompts) {
    const auto answer = OffWindow(link, installer_text::kDetecting, [&link] { return link.Detect(); });
    // Only a cancel empties the outer optional; a device that gave no answer reaches FactsOf with
    // an empty inner one.
    if (!answer) {
        return EndCancelled(folder);
    }
    const std::optional<DeviceFacts> facts = FactsOf(*answer);
    if (!facts || ClassOf(*facts) != PlatformClass::DebianFamily) {
        return EndWithManualOffer(folder, installer_text::kNotSupportedManual);
    }
    // No folder means no package, so InstallerFiles is never asked about an empty path.
    const QString package = folder.isEmpty() ? QString() : ChoosePackage(*facts, InstallerFiles(folder));
    if (package.isEmpty()) {
        return EndWithManualOffer(folder, installer_text::kNoPackageManual);
    }
    const std::optional<QString> password = prompts.AskPassword(address);
    if (!password) {
        return EndWithManualOffer(folder, installer_text::kManualQuestion);
    }
    const std::optional<InstallResult> result =
        OffWindow(link, installer_text::kCopyingAndInstalling,
                  [&link, path = folder + package, password = *password] { return link.Install(path, password); });
    if (!result) {
        return EndCancelled(folder);
    }
    // A package manager that did not run (status -1) also counts as a failure; the offers are
    // made, yet kInstallFailed is returned.
    if (!result->copied || result->status != 0) {
        EndWithManualOffer(folder, installer_text::InstallFailedManual(*result));
        return kInstallFailed;
    }
    Tell(installer_text::kInstalled, UiServices::Icon::Information);
    OfferQuickStartGuide(folder);
    return kInstallerDone;
}

// The first contact: the device's host keys are shown, and trusted only on the user's Yes.
int TrustThenInstall(const QString& folder, DeviceLink& link, const DeviceAddress& address, InstallerPrompts& prompts) {
    const auto scanned = OffWindow(link, installer_text::kReadingHostKeys, [&link] { return link.ScanHostKeys(); });
    if (!scanned) {
        return EndCancelled(folder);
    }
    // Two levels again: the outer was a cancel, the inner is empty when the device gave no keys.
    const std::optional<HostKeys>& keys = *scanned;
    if (!keys) {
        Tell(installer_text::kNoConnection, UiServices::Icon::None);
        return kNoDeviceConnection;
    }
    if (!prompts.TrustHostKeys(address, keys->fingerprints)) {
        return EndWithManualOffer(folder, installer_text::kHostKeyNotTrustedManual);
    }
    const std::optional<Connection> state =
        OffWindow(link, installer_text::kConnecting, [&link, shown = *keys] { return link.TrustHostKeys(shown); });
    if (!state) {
        return EndCancelled(folder);
    }
    if (*state != Connection::Connected) {
        Tell(installer_text::kNoConnection, UiServices::Icon::None);
        return kNoDeviceConnection;
    }
    return InstallOnDevice(folder, link, address, prompts);
}

}  // namespace

int RunInstaller(const QString& folder, DeviceLink& link, const DeviceAddress& address, InstallerPrompts& prompts,
                 int tickMs) {
    // Start is not tried when the client programs are missing; either failure skips every dialog.
    if (!link.ClientPresent() || !link.Start()) {
        return EndWithManualOffer(folder, installer_text::kNoConnectionManual);
    }
    if (CDlgWellcome(folder).exec() != QDialog::Accepted) {
        return kInstallerDone;
    }
    int result = CDlgLicense::Back;
    // Each Back shows the readme again and then a fresh licence dialog; Cancel on the readme ends
    // the installer.
    while (result == CDlgLicense::Back) {
        result = CDlgLicense(folder, link, tickMs).exec();
        if (result == CDlgLicense::Back && CDlgWellcome(folder).exec() != QDialog::Accepted) {
            return kInstallerDone;
        }
    }
    switch (result) {
        case CDlgLicense::Connected:
            return InstallOnDevice(folder, link, address, prompts);
        case CDlgLicense::FirstContact:
            return TrustThenInstall(folder, link, address, prompts);
        case CDlgLicense::ConnectionFailed:
        case CDlgLicense::WaitAbandoned:
            Tell(installer_text::kNoConnection, UiServices::Icon::None);
            return kNoDeviceConnection;
        // Cancelled lands here; a cancel during the wait has already made its manual offer inside
        // the licence dialog.
        default:
            return kInstallerDone;
    }
}
