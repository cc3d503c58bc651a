/*
 * Checks that TerminalText::Printable turns control characters into visible \xNN escapes with two
 * lower-case hex digits: C0 controls including tab, CR and LF, then DEL, then C1 controls U+0080
 * to U+009F. Printable ASCII, backslashes and characters from U+00A0 upward pass through
 * unchanged, and a backslash is not doubled. Each row of the table is one case, labelled by its
 * description.
 */
#include "TerminalText.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, ControlCharactersBecomeVisibleEscapesAndTheRestStays) {
    const struct {
        const char* what;
        QString text;
        QString printable;
    } cases[] = {
        {"plain ASCII", "gw-1.lab (198.51.100.1) ~!", "gw-1.lab (198.51.100.1) ~!"},
        {"empty", "", ""},
        {"ESC of a colour sequence", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"CR that would rewrite the line", "ok\rEVIL", "ok\\x0dEVIL"},
        {"LF that would add a line", "a\nb", "a\\x0ab"},
        {"tab that would add a column", "name\tgroup", "name\\x09group"},
        {"NUL and the last C0 character", QString(QChar(0)) + "x\x1f", "\\x00x\\x1f"},
        {"DEL", "del\x7f", "del\\x7f"},
        {"C1: CSI, NEL and the last one",
         QString::fromUtf8("\xc2\x9b"
                           "2J \xc2\x85 \xc2\x9f"),
         "\\x9b2J \\x85 \\x9f"},
        {"a backslash stays single", "\\\\SERVER\\x1b", "\\\\SERVER\\x1b"},
        {"UTF-8 names and the first printable after C1",
         QString::fromUtf8("M\xc3\xbcller-PC \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x96\xa8 \xc2\xa0"),
         QString::fromUtf8("M\xc3\xbcller-PC \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x96\xa8 \xc2\xa0")},
    };
    // The description is streamed with any failure, because every row shares this one assertion.
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText::Printable(c.text), c.printable) << c.what;
    }
}

}  // namespace
