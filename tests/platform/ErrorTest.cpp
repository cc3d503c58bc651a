/*
 * Checks the Error value type in its three forms: an empty Error, a System error holding an errno,
 * and a Documented error holding a documented code. Each must report its domain, code, truth value
 * and text. The same number gives different texts in the two domains, and the two errors compare
 * unequal. Is matches documented codes only, and ShowSystemError is checked through the recording
 * fake UI.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "Error.h"
#include "PrintError.h"
#include "ScopedPlatform.h"

namespace {

// Expected text of a system error: the C library's message for that errno, decoded from the local
// 8-bit encoding.
QString StrError(int value) {
    return QString::fromLocal8Bit(strerror(value));
}

}  // namespace

TEST(Error, DomainCodeAndTextOfEachKind) {
    struct Case {
        const char* what;
        Error error;
        Error::Domain domain;
        int code;
        QString text;
    } cases[] = {
        {"none", Error(), Error::Domain::None, 0, ""},
        // The numbers the two domains share: a system error never takes the documented text.
        {"errno 5", Error::System(EIO), Error::Domain::System, 5, StrError(EIO)},
        {"errno 111", Error::System(ECONNREFUSED), Error::Domain::System, 111, StrError(ECONNREFUSED)},
        {"errno 2", Error::System(ENOENT), Error::Domain::System, 2, StrError(ENOENT)},
        {"code 5", Error::Documented(5), Error::Domain::Documented, 5, "Access is denied."},
        {"code 111", Error::Documented(111), Error::Domain::Documented, 111, "The file name is too long."},
        {"code 2", Error::Documented(2), Error::Domain::Documented, 2, "The system cannot find the file specified."},
        {"code 87", Error::Documented(87), Error::Domain::Documented, 87, "The parameter is incorrect."},
        {"code 2250", Error::Documented(2250), Error::Domain::Documented, 2250,
         "This network connection does not exist."},
        {"code 11010", Error::Documented(11010), Error::Domain::Documented, 11010, "Request timed out."},
        {"code unknown", Error::Documented(99999), Error::Domain::Documented, 99999, "Unknown error 99999."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error.domain(), c.domain);
        EXPECT_EQ(c.error.code(), c.code);
        // Only the None domain converts to false.
        EXPECT_EQ(bool(c.error), c.domain != Error::Domain::None);
        // An unknown documented code still gets a text that names its number, as the 99999 row
        // shows.
        EXPECT_EQ(c.error.Text(), c.text);
    }
}

TEST(Error, IsMatchesOnlyTheDocumentedCode) {
    // Is compares documented codes only, so a System error with the same number fails, and so does
    // an empty Error asked about 0.
    EXPECT_TRUE(Error::Documented(87).Is(87));
    EXPECT_FALSE(Error::Documented(87).Is(67));
    EXPECT_FALSE(Error::System(87).Is(87));
    EXPECT_FALSE(Error().Is(0));

    EXPECT_EQ(Error::System(EIO), Error::System(EIO));
    // Equality takes the domain into account as well as the number.
    EXPECT_NE(Error::System(EIO), Error::Documented(EIO));
    EXPECT_NE(Error::System(EIO), Error::System(EACCES));

    // LastSystemError wraps the current errno as a System error.
    errno = ENETUNREACH;
    EXPECT_EQ(Error::LastSystemError(), Error::System(ENETUNREACH));
}

TEST(Error, BoxWithAndWithoutPrefix) {
    ScopedPlatform platform;
    ShowSystemError(Error::Documented(87));
    ShowSystemError(Error::Documented(87), "Release ");
    // A System error's box shows the strerror text, with no documented sentence.
    ShowSystemError(Error::System(ENETUNREACH));
    ASSERT_EQ(platform.ui.boxes.size(), 3);
    EXPECT_EQ(platform.ui.boxes[0].text, "The parameter is incorrect.");
    EXPECT_EQ(platform.ui.boxes[0].title, "");
    EXPECT_EQ(platform.ui.boxes[0].icon, UiServices::Icon::Error);
    EXPECT_EQ(platform.ui.boxes[0].buttons, UiServices::Buttons::Ok);
    EXPECT_EQ(platform.ui.boxes[1].text, "Release error\nThe parameter is incorrect.");
    EXPECT_EQ(platform.ui.boxes[2].text, StrError(ENETUNREACH));
}
