/*
 * Classifies the running device at start-up. Desktop-session variables and screen area decide
 * whether it is a handheld shell, the kernel release supplies a version, and DetectPlatform turns
 * the two into a platform code. InitPlatformInfo gathers those inputs and stores the result in the
 * process-wide PlatformInfo::Current(), which IsHandheldShell and dialog placement read.
 */
#include "PlatformInfo.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>

namespace {

// Each name is matched case-insensitively against every trimmed entry.
const char* const kPhoneShells[] = {"phosh", "plasma-mobile", "plasmamobile", "plasma mobile", "lomiri"};

bool IsPhoneSession(const QProcessEnvironment& environment) {
    // The first matching entry in any of the three variables decides; e.g. "Phosh:GNOME" matches
    // on its first entry.
    for (const char* variable : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
        // XDG_CURRENT_DESKTOP is a colon-separated list such as "Phosh:GNOME".
        for (const QString& part : environment.value(variable).split(':', Qt::SkipEmptyParts)) {
            for (const char* shell : kPhoneShells) {
                if (part.trimmed().compare(QLatin1String(shell), Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

PlatformInfo& PlatformInfo::Current() {
    static PlatformInfo info;
    return info;
}

int DetectPlatform(const QString& platformString, int major, int minor, bool accessDenied) {
    if (platformString == "Palm PC2") {
        return 0;
    }
    if (platformString == "PocketPC") {
        if (major == 3) {
            return 1;
        }
        if (major == 4) {
            // E.g. "PocketPC" on kernel 4.20 gives 2, and on 4.19 gives 3.
            return minor == 20 ? 2 : 3;
        }
        if (major == 5) {
            return 4;
        }
        if (major >= 6) {
            return 5;
        }
    }
    if (platformString == "Smartphone" || accessDenied) {
        if (major == 3) {
            return 6;
        }
        if (major == 4) {
            return minor == 20 ? 7 : 8;
        }
    }
    if (accessDenied) {
        if (major == 5) {
            return 9;
        }
        if (major >= 6) {
            return 10;
        }
    }
    // A "PocketPC" with a major below 3 also lands here: kernel 2.6 gives 14, which is not a
    // handheld code.
    switch (major) {
        case 2:
            if (minor == 11) {
                return platformString == "Jupiter" ? 12 : 15;
            }
            return 14;
        case 3:
            return 16;
        case 4:
            return minor == 10 ? 17 : minor == 20 ? 18 : 19;
        case 5:
            return 20;
        // Major 0, which remains when the kernel release does not parse, gives 22.
        default:
            return major >= 6 ? 21 : 22;
    }
}

bool IsHandheldShell(int code) {
    return code >= 0 && code <= 5;
}

bool IsHandheldShell() {
    return IsHandheldShell(PlatformInfo::Current().code);
}

PlatformInfo ReadPlatformInfo(const QProcessEnvironment& environment, QSize screen, const QString& kernelRelease) {
    PlatformInfo info;
    // An empty size, as when there is no primary screen, never counts as small; the product is
    // computed in 64 bits.
    bool smallScreen = !screen.isEmpty() && qint64(screen.width()) * screen.height() <= PlatformInfo::kSmallScreenArea;
    if (IsPhoneSession(environment) || smallScreen) {
        info.platformString = "PocketPC";
    } else {
        // Only the first entry of the list is kept.
        info.platformString = environment.value("XDG_CURRENT_DESKTOP").section(':', 0, 0);
    }
    // E.g. "6.1.0-18-amd64" gives major 6, minor 1 and build 0; "6.1" leaves the missing patch at
    // 0.
    QRegularExpressionMatch m = QRegularExpression(R"(^(\d+)\.(\d+)(?:\.(\d+))?)").match(kernelRelease);
    if (m.hasMatch()) {
        info.major = m.captured(1).toInt();
        info.minor = m.captured(2).toInt();
        info.build = m.captured(3).toInt();
    }
    // accessDenied is always false here, so codes 9 and 10 never come from this reader.
    info.code = DetectPlatform(info.platformString, info.major, info.minor, false);
    return info;
}

void InitPlatformInfo() {
    QSize screen;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screen = primary->size();
    }
    PlatformInfo::Current() =
        ReadPlatformInfo(QProcessEnvironment::systemEnvironment(), screen, QSysInfo::kernelVersion());
}
