#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the device says about itself. The one place that knows which systems and
// processors the packages serve.
struct DeviceFacts {
    QString system;        // `uname -s`: "Linux"
    QString machine;       // `uname -m`: "aarch64"
    QString id;            // os-release ID: "debian"
    QStringList idLike;    // os-release ID_LIKE: {"debian"}
    QString architecture;  // `dpkg --print-architecture`: "arm64"; empty without dpkg
};

enum class PlatformClass { DebianFamily, Other };

// The remote command whose output ParseDeviceFacts reads: three sections split by "--" lines.
extern const char* const kDetectCommand;

// The facts in the detection command's output; nothing when the output is not its shape.
std::optional<DeviceFacts> ParseDeviceFacts(const QString& output);

bool IsLinux(const DeviceFacts& facts);
PlatformClass ClassOf(const DeviceFacts& facts);
// The processor kind: the architecture when a package is built for it, else empty (unsupported).
QString SupportedArchitecture(const DeviceFacts& facts);
// Of `fileNames` (an installer folder's), the corvinet_<version>_<architecture>.deb for the
// device, the highest version when there are several; empty when none fits.
QString ChoosePackage(const DeviceFacts& facts, const QStringList& fileNames);
