/*
 * Table-driven checks of the share-path helpers. IsServerPath must accept two leading backslashes
 * with an optional single trailing one, and must reject anything that names a share. ServerOfPath
 * and LastComponent must split a path into its server prefix and its last non-empty component, and
 * the server part is capped in length.
 */
#include <gtest/gtest.h>

#include "SharePath.h"

TEST(SharePath, IsServerPath) {
    struct Case {
        const char* text;
        bool server;
    } cases[] = {
        {"\\\\server", true},
        {"\\\\server\\", true},
        {"\\\\server\\share", false},
        {"\\\\server\\share\\", false},
        {"\\server", false},
        {"server", false},
        {"\\\\", true},
        {"", false},
    };
    for (const Case& c : cases) {
        // The path text is streamed with each failure, so a failing row names itself.
        EXPECT_EQ(IsServerPath(c.text), c.server) << c.text;
    }
}

TEST(SharePath, ServerOfPathAndLastComponent) {
    struct Case {
        const char* text;
        const char* server;
        const char* last;
    } cases[] = {
        {"\\\\server\\share\\dir", "\\\\server", "dir"},
        {"\\\\server\\share\\", "\\\\server", "share"},
        {"\\\\server\\share", "\\\\server", "share"},
        {"\\\\server", "\\\\server", ""},  // no backslash after the first two characters
        {"\\\\ab", "\\\\ab", ""},          // shorter than 4 characters
        {"plain", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerOfPath(c.text), c.server) << c.text;
        EXPECT_EQ(LastComponent(c.text), c.last) << c.text;
    }
    // A 300-character server name comes back as the two backslashes plus 256 characters, so
    // ServerOfPath cuts the name short instead of failing.
    EXPECT_EQ(ServerOfPath("\\\\" + QString(300, 'x') + "\\share").size(), 2 + 256);
}
