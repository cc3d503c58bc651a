#pragma once

#include <QProcessEnvironment>
#include <QSize>
#include <QString>

// What kind of device the program runs on, decided once at start-up; pages read it to
// decide whether to fill the screen.
struct PlatformInfo {
    // A screen of at most this many square pixels (640 x 480) is a small screen.
    static constexpr qint64 kSmallScreenArea = 307200;

    // The shell's platform type: "PocketPC" for a handheld (phone) shell, else the
    // desktop's name, empty when unknown.
    QString platformString;
    // The operating system's version: the kernel release's major, minor and patch.
    int major = 0;
    int minor = 0;
    int build = 0;
    // The shell can size a dialog to fill the screen (always so with Qt).
    bool canSizeFullScreen = true;
    int code = 22;

    // The process-wide record; a desktop until InitPlatformInfo fills it.
    static PlatformInfo& Current();
};

// The platform code for a platform-type string, an operating-system version and whether
// the platform-type query was refused with "access denied"; codes 0 to 5 are touch-screen
// handheld shells, 6 to 10 keypad phones, 12 to 21 everything else, 22 nothing known.
int DetectPlatform(const QString& platformString, int major, int minor, bool accessDenied);

bool IsHandheldShell(int code);
// For the running program.
bool IsHandheldShell();

// Phone shells (Phosh, Plasma Mobile, Lomiri) are recognised from the desktop session
// variables XDG_CURRENT_DESKTOP, XDG_SESSION_DESKTOP and DESKTOP_SESSION; they, and any
// screen of at most 307200 square pixels, count as a handheld shell, reported as
// "PocketPC". `kernelRelease` is uname's release, e.g. "6.1.0-18-amd64".
PlatformInfo ReadPlatformInfo(const QProcessEnvironment& environment, QSize screen, const QString& kernelRelease);

// Fills PlatformInfo::Current() from the running system. Needs the QGuiApplication.
void InitPlatformInfo();
