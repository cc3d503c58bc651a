/*
 * SystemErrorText must give fixed sentences for documented codes, the C library's strerror text
 * for errno values, and some non-empty text for unknown numbers. ShowSystemError must raise one
 * error box per call, and the boxes are read back from the ScopedPlatform fake UI.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "ScopedPlatform.h"
#include "SystemError.h"

TEST(SystemError, TextsOfDocumentedCodesAndOfErrno) {
    EXPECT_EQ(SystemErrorText(87), "The parameter is incorrect.");
    EXPECT_EQ(SystemErrorText(2250), "This network connection does not exist.");
    EXPECT_EQ(SystemErrorText(11010), "Request timed out.");
    EXPECT_EQ(SystemErrorText(EACCES), QString::fromLocal8Bit(strerror(EACCES)));
    EXPECT_EQ(SystemErrorText(ENETUNREACH), QString::fromLocal8Bit(strerror(ENETUNREACH)));
    EXPECT_FALSE(SystemErrorText(99999).isEmpty());
}

TEST(SystemError, BoxWithAndWithoutPrefixAndForTheLastError) {
    // Each box is recorded here instead of shown, so its text, title, icon and buttons can be
    // checked.
    ScopedPlatform platform;
    ShowSystemError(87);
    ShowSystemError(87, "Release ");
    errno = ENETUNREACH;
    // Code 0 makes ShowSystemError take the current errno, set just above, so the box shows
    // strerror(ENETUNREACH).
    ShowSystemError(0);
    ASSERT_EQ(platform.ui.boxes.size(), 3);
    EXPECT_EQ(platform.ui.boxes[0].text, "The parameter is incorrect.");
    EXPECT_EQ(platform.ui.boxes[0].title, "");
    EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Error);
    EXPECT_EQ(platform.ui.boxes[0].buttons, UiServices::Buttons::Ok);
    // The prefix is followed by the word error, then a newline, then the usual text.
    EXPECT_EQ(platform.ui.boxes[1].text, "Release error\nThe parameter is incorrect.");
    EXPECT_EQ(platform.ui.boxes[2].text, QString::fromLocal8Bit(strerror(ENETUNREACH)));
}
