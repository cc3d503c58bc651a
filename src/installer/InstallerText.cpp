/*
 * Builds the three installer texts that take values: the trust question with a device's
 * fingerprints, the failure report that names the first step that failed, and the note of a
 * missing help file.
 */
#include "InstallerText.h"

namespace installer_text {

QString TrustHostKeysQuestion(const DeviceAddress& address, const QString& fingerprints) {
    return QString(
               "This is the first connection to %1 (SSH port %2), so its identity cannot be confirmed yet. "
               "Its host key fingerprints are:\n\n%3\n\n"
               "Compare them with the device's own (ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub on the "
               "device). Trust this device and connect?")
        .arg(address.host, QString::number(address.port), fingerprints);
}

QString InstallFailedManual(const InstallResult& result) {
    QString what;
    // The checks go in step order, so the exit status is reported only when the copy worked and
    // sudo accepted the password.
    if (!result.copied) {
        what = "The installation failed: the package could not be copied to the device.";
    } else if (!result.authorised) {
        what = "The installation failed: sudo on the device did not accept the password.";
    } else {
        what = QString("The installation failed: the package manager ended with exit status %1.").arg(result.status);
    }
    // Device output, when there is any, sits between the failure line and the manual question,
    // each part set off by a blank line.
    return (result.output.isEmpty() ? what : what + "\n\n" + result.output) + "\n\n" + kManualQuestion;
}

QString HelpFileMissing(const QString& folder) {
    return QString("The Quick Start Guide is missing: there is no %1 in %2.").arg(kHelpFile, folder);
}

}  // namespace installer_text
