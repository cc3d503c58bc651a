#include "InstallerText.h"

namespace installer_text {

QString InstallFailed(const InstallResult& result) {
    const QString what =
        result.copied
            ? QString("The installation failed: the package manager ended with exit status %1.").arg(result.status)
            : QString("The installation failed: the package could not be copied to the device.");
    return result.output.isEmpty() ? what : what + "\n\n" + result.output;
}

}  // namespace installer_text
