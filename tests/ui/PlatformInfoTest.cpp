#include "PlatformInfo.h"

#include <gtest/gtest.h>

#include "DialogPlacement.h"

namespace {

struct DetectCase {
    const char* platform;
    int major;
    int minor;
    bool accessDenied;
    int code;
};

class DetectPlatformTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectPlatformTest, FirstMatchingRowWins) {
    const DetectCase& c = GetParam();
    EXPECT_EQ(DetectPlatform(c.platform, c.major, c.minor, c.accessDenied), c.code)
        << c.platform << " " << c.major << "." << c.minor << (c.accessDenied ? " denied" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DetectPlatformTest,
    ::testing::Values(DetectCase{"Palm PC2", 2, 1, false, 0}, DetectCase{"Palm PC2", 9, 9, true, 0},
                      DetectCase{"PocketPC", 3, 0, false, 1}, DetectCase{"PocketPC", 4, 20, false, 2},
                      DetectCase{"PocketPC", 4, 21, false, 3}, DetectCase{"PocketPC", 4, 0, false, 3},
                      DetectCase{"PocketPC", 5, 1, false, 4}, DetectCase{"PocketPC", 6, 0, false, 5},
                      DetectCase{"PocketPC", 7, 3, false, 5},
                      // A PocketPC older than 3 falls through to the rows for everything else.
                      DetectCase{"PocketPC", 2, 11, false, 15}, DetectCase{"PocketPC", 2, 1, false, 14},
                      DetectCase{"Smartphone", 3, 0, false, 6}, DetectCase{"Smartphone", 4, 20, false, 7},
                      DetectCase{"Smartphone", 4, 21, false, 8}, DetectCase{"", 3, 0, true, 6},
                      DetectCase{"", 4, 20, true, 7}, DetectCase{"", 4, 2, true, 8}, DetectCase{"", 5, 0, true, 9},
                      DetectCase{"", 6, 1, true, 10}, DetectCase{"", 8, 0, true, 10},
                      // A Smartphone of 5 or later falls through; so does a refused query of 2.x.
                      DetectCase{"Smartphone", 5, 2, false, 20}, DetectCase{"Smartphone", 6, 0, false, 21},
                      DetectCase{"", 2, 11, true, 15}, DetectCase{"Jupiter", 2, 11, false, 12},
                      DetectCase{"Jupiter", 2, 12, false, 14}, DetectCase{"GNOME", 2, 0, false, 14},
                      DetectCase{"GNOME", 2, 11, false, 15}, DetectCase{"GNOME", 3, 5, false, 16},
                      DetectCase{"KDE", 4, 10, false, 17}, DetectCase{"KDE", 4, 20, false, 18},
                      DetectCase{"KDE", 4, 19, false, 19}, DetectCase{"", 5, 10, false, 20},
                      DetectCase{"", 6, 1, false, 21}, DetectCase{"", 12, 0, false, 21},
                      DetectCase{"", 1, 0, false, 22}, DetectCase{"PocketPC", 0, 0, false, 22},
                      DetectCase{"", 0, 0, true, 22}));

TEST(PlatformInfoTest, HandheldShellsAreCodesZeroToFive) {
    for (int code = -1; code <= 22; ++code) {
        EXPECT_EQ(IsHandheldShell(code), code >= 0 && code <= 5) << code;
    }
}

struct ShellCase {
    const char* name;
    const char* currentDesktop;
    const char* sessionDesktop;
    const char* desktopSession;
    QSize screen;
    const char* platform;
    bool handheld;
};

class ReadPlatformInfoTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ReadPlatformInfoTest, PhoneShellsAndSmallScreensAreHandhelds) {
    const ShellCase& c = GetParam();
    QProcessEnvironment environment;
    for (auto [name, value] :
         {std::pair{"XDG_CURRENT_DESKTOP", c.currentDesktop}, std::pair{"XDG_SESSION_DESKTOP", c.sessionDesktop},
          std::pair{"DESKTOP_SESSION", c.desktopSession}}) {
        if (*value) {
            environment.insert(name, value);
        }
    }
    PlatformInfo info = ReadPlatformInfo(environment, c.screen, "6.1.0-18-amd64");
    EXPECT_EQ(info.platformString, c.platform);
    EXPECT_EQ(IsHandheldShell(info.code), c.handheld);
    EXPECT_EQ(info.code, c.handheld ? 5 : 21);
    EXPECT_EQ(info.major, 6);
    EXPECT_EQ(info.minor, 1);
    EXPECT_EQ(info.build, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ReadPlatformInfoTest,
    ::testing::Values(ShellCase{"Phosh", "Phosh:GNOME", "phosh", "phosh", {1080, 2160}, "PocketPC", true},
                      ShellCase{"PhoshDesktopSessionOnly", "", "", "phosh", {1080, 2160}, "PocketPC", true},
                      ShellCase{"PlasmaMobile", "KDE", "plasma-mobile", "", {720, 1440}, "PocketPC", true},
                      ShellCase{"PlasmaMobileSession", "KDE", "", "plasmamobile", {720, 1440}, "PocketPC", true},
                      ShellCase{"Gnome", "ubuntu:GNOME", "ubuntu", "ubuntu", {1920, 1080}, "ubuntu", false},
                      ShellCase{"Plasma", "KDE", "plasma", "plasma", {1920, 1080}, "KDE", false},
                      ShellCase{"SmallScreen", "", "", "", {640, 480}, "PocketPC", true},
                      ShellCase{"JustLarger", "", "", "", {641, 480}, "", false},
                      ShellCase{"NoScreen", "", "", "", {}, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformInfoTest, ReadsTheKernelVersion) {
    PlatformInfo info = ReadPlatformInfo({}, {1920, 1080}, "5.10.103-v7l+");
    EXPECT_EQ(info.major, 5);
    EXPECT_EQ(info.minor, 10);
    EXPECT_EQ(info.build, 103);
    EXPECT_EQ(info.code, 20);
    EXPECT_EQ(ReadPlatformInfo({}, {1920, 1080}, "weird").code, 22);
}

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

TEST_P(DialogPlacementTest, FillsOnHandheldsAndSmallScreensElseCentres) {
    const PlacementCase& c = GetParam();
    PlatformInfo platform;
    platform.code = c.code;
    platform.canSizeFullScreen = c.canSizeFullScreen;
    DialogPlacement placement = DialogPlacement::For(platform, c.workArea, c.designed);
    EXPECT_EQ(placement.fillWorkArea, c.fill);
    EXPECT_EQ(placement.geometry, c.geometry);
}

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
