#include "InstallerSequence.h"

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

int EndWithManualOffer(const QString& folder, const QString& question) {
    OfferManualInstallation(folder, question);
    OfferQuickStartGuide(folder);
    return kInstallerDone;
}

// Nothing when the device gave no usable answer or is no Linux system (said to the user).
std::optional<DeviceFacts> DetectDevice(DeviceLink& link) {
    const std::optional<QString> answer = link.Detect();
    std::optional<DeviceFacts> facts = answer ? ParseDeviceFacts(*answer) : std::nullopt;
    if (facts && !IsLinux(*facts)) {
        Tell(installer_text::kUnsupportedOs, UiServices::Icon::Information);
        return std::nullopt;
    }
    return facts;
}

int InstallOnDevice(const QString& folder, DeviceLink& link, const DeviceAddress& address, InstallerPrompts& prompts) {
    const std::optional<DeviceFacts> facts = DetectDevice(link);
    if (!facts || ClassOf(*facts) != PlatformClass::DebianFamily) {
        return EndWithManualOffer(folder, installer_text::kNotSupportedManual);
    }
    const QString package = folder.isEmpty() ? QString() : ChoosePackage(*facts, InstallerFiles(folder));
    if (package.isEmpty()) {
        return EndWithManualOffer(folder, installer_text::kNoPackageManual);
    }
    const std::optional<QString> password = prompts.AskPassword(address);
    if (!password) {
        return EndWithManualOffer(folder, installer_text::kManualQuestion);
    }
    InstallResult result;
    {
        WaitCursor busy(Platform::Ui());
        result = link.Install(folder + package, *password);
    }
    const bool installed = result.copied && result.status == 0;
    if (installed) {
        Tell(installer_text::kInstalled, UiServices::Icon::Information);
    } else {
        Tell(installer_text::InstallFailed(result), UiServices::Icon::Error);
    }
    OfferQuickStartGuide(folder);
    return installed ? kInstallerDone : kInstallFailed;
}

// The first contact: the device's host keys are shown, and trusted only on the user's Yes.
int TrustThenInstall(const QString& folder, DeviceLink& link, const DeviceAddress& address, InstallerPrompts& prompts) {
    std::optional<HostKeys> keys;
    {
        WaitCursor busy(Platform::Ui());
        keys = link.ScanHostKeys();
    }
    if (!keys) {
        Tell(installer_text::kNoConnection, UiServices::Icon::None);
        return kNoDeviceConnection;
    }
    if (!prompts.TrustHostKeys(address, keys->fingerprints)) {
        return EndWithManualOffer(folder, installer_text::kHostKeyNotTrustedManual);
    }
    Connection state = Connection::Failed;
    {
        WaitCursor busy(Platform::Ui());
        state = link.TrustHostKeys(*keys);
    }
    if (state != Connection::Connected) {
        Tell(installer_text::kNoConnection, UiServices::Icon::None);
        return kNoDeviceConnection;
    }
    return InstallOnDevice(folder, link, address, prompts);
}

}  // namespace

int RunInstaller(const QString& folder, DeviceLink& link, const DeviceAddress& address, InstallerPrompts& prompts,
                 int tickMs) {
    if (!link.ClientPresent() || !link.Start()) {
        return EndWithManualOffer(folder, installer_text::kNoConnectionManual);
    }
    if (CDlgWellcome(folder).exec() != QDialog::Accepted) {
        return kInstallerDone;
    }
    int result = CDlgLicense::Back;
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
        default:
            return kInstallerDone;
    }
}
