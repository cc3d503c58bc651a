/*
 * Table-driven tests for two things. ReadPlatformInfo turns session variables, screen size and
 * kernel release into a PlatformInfo, and IsHandheldShell is judged on the resulting code.
 * DialogPlacement::For decides from a platform code, a full-screen flag, a work area and a
 * designed size whether a page fills the work area, and where it goes if not. Each case row holds
 * inputs followed by expected outputs, and its name field names the generated test.
 */
#include "PlatformInfo.h"

#include <gtest/gtest.h>

#include "DialogPlacement.h"

namespace {

// What start-up sees (session variables, screen size, kernel release) and what it
// decides: the platform string, the platform code and whether pages fill the screen.
struct ShellCase {
    const char* name;
    // An empty string leaves that variable unset rather than set to empty.
    const char* currentDesktop;
    const char* sessionDesktop;
    const char* desktopSession;
    // A default QSize means no screen size is known.
    QSize screen;
    const char* kernelRelease;
    const char* platform;
    int major;
    int minor;
    int build;
    // The expected code. The rows show it alone deciding whether the shell counts as a handheld.
    int code;
    bool handheld;
};

class ReadPlatformInfoTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ReadPlatformInfoTest, PhoneShellsAndSmallScreensAreHandhelds) {
    const ShellCase& c = GetParam();
    QProcessEnvironment environment;
    for (auto [name, value] :
         {std::pair{"XDG_CURRENT_DESKTOP", c.currentDesktop}, std::pair{"XDG_SESSION_DESKTOP", c.sessionDesktop},
          std::pair{"DESKTOP_SESSION", c.desktopSession}}) {
        // Empty values are skipped, so the cases test missing variables, not empty ones.
        if (*value) {
            environment.insert(name, value);
        }
    }
    PlatformInfo info = ReadPlatformInfo(environment, c.screen, c.kernelRelease);
    EXPECT_EQ(info.platformString, c.platform);
    EXPECT_EQ(info.major, c.major);
    EXPECT_EQ(info.minor, c.minor);
    EXPECT_EQ(info.build, c.build);
    EXPECT_EQ(info.code, c.code);
    EXPECT_EQ(IsHandheldShell(info.code), c.handheld);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ReadPlatformInfoTest,
    ::testing::Values(
        ShellCase{
            "Phosh", "Phosh:GNOME", "phosh", "phosh", {1080, 2160}, "6.1.0-18-amd64", "PocketPC", 6, 1, 0, 5, true},
        ShellCase{"PhoshDesktopSessionOnly", "", "", "phosh", {1080, 2160}, "6.1.0", "PocketPC", 6, 1, 0, 5, true},
        ShellCase{
            "PlasmaMobile", "KDE", "plasma-mobile", "", {720, 1440}, "5.10.103-v7l+", "PocketPC", 5, 10, 103, 4, true},
        ShellCase{"PlasmaMobileSession", "KDE", "", "plasmamobile", {720, 1440}, "6.6", "PocketPC", 6, 6, 0, 5, true},
        ShellCase{"Lomiri", "Lomiri", "", "", {1080, 2340}, "4.19.0", "PocketPC", 4, 19, 0, 3, true},
        ShellCase{"PhoneOnKernel4_20", "", "", "phosh", {1080, 2160}, "4.20.1", "PocketPC", 4, 20, 1, 2, true},
        ShellCase{"PhoneOnKernel3", "", "", "phosh", {1080, 2160}, "3.18.140", "PocketPC", 3, 18, 140, 1, true},
        // Below 3 a phone shell is no handheld: it falls through to the desktop codes.
        ShellCase{"PhoneOnKernel2", "", "", "phosh", {1080, 2160}, "2.6.32", "PocketPC", 2, 6, 32, 14, false},
        ShellCase{"Gnome", "ubuntu:GNOME", "ubuntu", "ubuntu", {1920, 1080}, "6.1.0", "ubuntu", 6, 1, 0, 21, false},
        ShellCase{"Plasma", "KDE", "plasma", "plasma", {1920, 1080}, "5.10.103-v7l+", "KDE", 5, 10, 103, 20, false},
        ShellCase{"DesktopOnKernel4", "XFCE", "", "", {1920, 1080}, "4.10.0", "XFCE", 4, 10, 0, 17, false},
        ShellCase{"SmallScreen", "", "", "", {640, 480}, "6.1.0", "PocketPC", 6, 1, 0, 5, true},
        ShellCase{"SmallPortraitScreen", "XFCE", "", "", {240, 320}, "6.1.0", "PocketPC", 6, 1, 0, 5, true},
        ShellCase{"JustLarger", "", "", "", {641, 480}, "6.1.0", "", 6, 1, 0, 21, false},
        ShellCase{"NoScreen", "", "", "", {}, "6.1.0", "", 6, 1, 0, 21, false},
        ShellCase{"UnreadableKernel", "", "", "", {1920, 1080}, "weird", "", 0, 0, 0, 22, false},
        ShellCase{"UnreadableKernelOnAPhone", "", "", "phosh", {1080, 2160}, "", "PocketPC", 0, 0, 0, 22, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlacementCase {
    const char* name;
    int code;
    bool canSizeFullScreen;
    QRect workArea;
    QSize designed;
    bool fill;
    QRect geometry;
};

class DialogPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// Fed only a code and the full-screen flag; the other PlatformInfo fields stay at their defaults.
TEST_P(DialogPlacementTest, FillsOnHandheldsAndSmallScreensElseCentres) {
    const PlacementCase& c = GetParam();
    PlatformInfo platform;
    platform.code = c.code;
    platform.canSizeFullScreen = c.canSizeFullScreen;
    DialogPlacement placement = DialogPlacement::For(platform, c.workArea, c.designed);
    EXPECT_EQ(placement.fillWorkArea, c.fill);
    EXPECT_EQ(placement.geometry, c.geometry);
}

// Centring splits the spare room. For 800x600 and a 480x560 design this gives x = (800-480)/2 =
// 160 and y = (600-560)/2 = 20. Offsets add on: 100 + 260 = 360 and 50 + 120 = 170. A design
// taller than the work area is cut to its height (500) at y 0. Without full-screen sizing the page
// does not fill, yet here its geometry still equals the small work area.
INSTANTIATE_TEST_SUITE_P(
    Screens, DialogPlacementTest,
    ::testing::Values(
        PlacementCase{"HandheldOnLargeScreen", 5, true, {0, 30, 1080, 2000}, {480, 560}, true, {0, 30, 1080, 2000}},
        PlacementCase{"DesktopSmallScreen", 21, true, {0, 0, 640, 480}, {480, 560}, true, {0, 0, 640, 480}},
        PlacementCase{"Desktop", 21, true, {0, 0, 800, 600}, {480, 560}, false, {160, 20, 480, 560}},
        PlacementCase{"DesktopOffset", 21, true, {100, 50, 1000, 800}, {480, 560}, false, {360, 170, 480, 560}},
        PlacementCase{"TallerThanTheWorkArea", 21, true, {0, 0, 1600, 500}, {480, 560}, false, {560, 0, 480, 500}},
        PlacementCase{"NoFullScreenSizing", 5, false, {0, 0, 240, 320}, {480, 560}, false, {0, 0, 240, 320}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
