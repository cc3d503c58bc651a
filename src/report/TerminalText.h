#pragma once

#include <QString>

// Text from outside (a NetBIOS name or group, a reverse DNS name, a whois or location
// answer, a share or printer name, an adapter's description) as a command may print it on
// a terminal.
namespace TerminalText {

// `text` with every C0 control character (U+0000 to U+001F, tab, carriage return and line
// feed included), DEL and every C1 control character (U+0080 to U+009F) written as a
// visible escape: a backslash, "x" and two lowercase hex digits (ESC is "\x1b"). Anything
// else, a backslash and non-ASCII letters too, stays as it is. Whoever names a host could
// otherwise colour, move or rewrite the user's terminal with escape sequences, or add a
// column to a tab-separated line. Apply it to each field as it goes into a printed line,
// not to the line, whose own tabs and line ends must stay; never inside JSON or HTML,
// which escape in their own way.
QString Printable(const QString& text);

}  // namespace TerminalText
