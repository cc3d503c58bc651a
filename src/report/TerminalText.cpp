/*
 * Replaces each control character in a string with a visible \xNN escape. A string without any is
 * returned as it is.
 */
#include "TerminalText.h"

#include <algorithm>

namespace TerminalText {

namespace {

bool IsControl(QChar c) {
    const char16_t u = c.unicode();
    // Covers C0 below 0x20, DEL at 0x7F and C1 up to 0x9F. All of these fit in one byte, so two
    // hex digits are enough.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

}  // namespace

QString Printable(const QString& text) {
    if (std::none_of(text.begin(), text.end(), IsControl)) {
        return text;  // the usual case: the shared text itself, nothing copied
    }
    static const char kHexDigits[] = "0123456789abcdef";
    QString printable;
    printable.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (IsControl(c)) {
            const char16_t u = c.unicode();
            printable += QLatin1String("\\x");
            // For example, ESC (0x1B) gives the digits 1 and b.
            printable += QLatin1Char(kHexDigits[u >> 4]);
            printable += QLatin1Char(kHexDigits[u & 0xF]);
        } else {
            printable += c;
        }
    }
    return printable;
}

}  // namespace TerminalText
