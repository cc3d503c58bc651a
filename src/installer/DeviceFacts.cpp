/*
 * Reads what the detection command printed and judges from it whether a package fits the device.
 * ParseDeviceFacts cuts the output into uname, os-release and dpkg parts; the other functions each
 * look at one fact, and ChoosePackage uses the architecture to pick the newest matching .deb.
 */
#include "DeviceFacts.h"

#include <QRegularExpression>
#include <QVersionNumber>
#include <algorithm>

const char* const kDetectCommand = "uname -s -m; echo --; cat /etc/os-release; echo --; dpkg --print-architecture";

namespace {

// The architectures scripts/package builds for.
const QStringList kSupportedArchitectures = {"amd64", "arm64", "armhf"};

QString OsReleaseValue(const QString& value) {
    QString text = value.trimmed();
    // Strips one matching pair of quotes: "debian" in double quotes gives debian, while a quote at
    // only one end stays.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        text = text.mid(1, text.size() - 2);
    }
    return text;
}

}  // namespace

std::optional<DeviceFacts> ParseDeviceFacts(const QString& output) {
    // The pattern matches only a whole line of "--", so a "--" inside an os-release value does not
    // split; anything but exactly three parts is refused.
    const QStringList sections = output.split(QRegularExpression("^--$", QRegularExpression::MultilineOption));
    if (sections.size() != 3) {
        return std::nullopt;
    }
    const QStringList uname = sections[0].split(' ', Qt::SkipEmptyParts);
    // "Linux aarch64\n" splits into "Linux" and "aarch64\n", hence the trim below; a uname answer
    // with more than one space-separated gap fails here.
    if (uname.size() != 2) {
        return std::nullopt;
    }
    DeviceFacts facts;
    facts.system = uname[0];
    facts.machine = uname[1].trimmed();
    for (const QString& line : sections[1].split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Lines without '=' or starting with it are skipped; a later ID or ID_LIKE line overwrites
        // an earlier one.
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        if (key == "ID") {
            facts.id = OsReleaseValue(line.mid(equals + 1));
        } else if (key == "ID_LIKE") {
            facts.idLike = OsReleaseValue(line.mid(equals + 1)).split(' ', Qt::SkipEmptyParts);
        }
    }
    facts.architecture = sections[2].trimmed();
    return facts;
}

bool IsLinux(const DeviceFacts& facts) {
    return facts.system == "Linux";
}

PlatformClass ClassOf(const DeviceFacts& facts) {
    // A system whose ID is not debian but whose ID_LIKE lists debian also counts as the Debian
    // family.
    return facts.id == "debian" || facts.idLike.contains("debian") ? PlatformClass::DebianFamily : PlatformClass::Other;
}

QString SupportedArchitecture(const DeviceFacts& facts) {
    return kSupportedArchitectures.contains(facts.architecture) ? facts.architecture : QString();
}

QString ChoosePackage(const DeviceFacts& facts, const QStringList& fileNames) {
    const QString architecture = SupportedArchitecture(facts);
    if (architecture.isEmpty()) {
        return {};
    }
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern("corvinet_[0-9][A-Za-z0-9.+~-]*_" + architecture + "\\.deb"));
    QStringList packages;
    std::copy_if(fileNames.begin(), fileNames.end(), std::back_inserter(packages),
                 [&](const QString& name) { return pattern.match(name).hasMatch(); });
    if (packages.isEmpty()) {
        return {};
    }
    // QVersionNumber compares part by part as numbers, so corvinet_1.2.10_arm64.deb beats
    // corvinet_1.2.9_arm64.deb, where a text comparison would not.
    const auto version = [](const QString& name) { return QVersionNumber::fromString(name.section('_', 1, 1)); };
    return *std::max_element(packages.begin(), packages.end(),
                             [&](const QString& a, const QString& b) { return version(a) < version(b); });
}
