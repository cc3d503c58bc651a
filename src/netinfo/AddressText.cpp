#include "AddressText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <climits>

#include "Platform.h"
#include "Resolver.h"

namespace {

// Reads one number as scanf's "%d" would (the text holds only digits and dots here).
// Values too large for an int stay at INT_MAX, which no check lets through.
bool ReadNumber(const QByteArray& s, qsizetype& i, long& value) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
        return false;
    }
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = std::min<long>(v * 10 + (s[i] - '0'), INT_MAX);
        ++i;
    }
    value = v;
    return true;
}

}  // namespace

bool IsDottedQuad(const QString& text) {
    if (text.size() < 7 || text.size() > 15) {
        return false;
    }
    // Only digits and dots: the pattern alone would pass any name of 7 to 15 letters
    // (every number it cannot read counts as 0), and a caller would then never look
    // that name up. A sign would let "-1.0.0.0" through as well.
    for (QChar c : text) {
        if (c != '.' && (c < '0' || c > '9')) {
            return false;
        }
    }
    const QByteArray s = text.toLatin1();
    qsizetype i = 0;
    for (int n = 0; n < 4; ++n) {
        long value = 0;
        if (!ReadNumber(s, i, value)) {
            break;
        }
        if (value > 255) {
            return false;
        }
        if (n < 3) {
            if (i >= s.size() || s[i] != '.') {
                break;
            }
            ++i;
        }
    }
    return true;
}

uint32_t ParseAddress(const QString& text) {
    const QByteArray s = text.toLatin1();
    if (s.contains('\0')) {
        return INADDR_NONE;
    }
    return inet_addr(s.constData());
}

bool FormatAddress(uint32_t address, QString& text, QString* name) {
    // By hand: inet_ntop goes through sprintf, which cost a traced hop more than its
    // three probes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&address);  // network order
    char buffer[16];
    char* end = buffer;
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = bytes[i];
        if (i > 0) {
            *end++ = '.';
        }
        if (byte >= 100) {
            *end++ = char('0' + byte / 100);
        }
        if (byte >= 10) {
            *end++ = char('0' + byte / 10 % 10);
        }
        *end++ = char('0' + byte % 10);
    }
    text = QString::fromLatin1(buffer, end - buffer);
    if (name != nullptr) {
        *name = Platform::Names().NameOf(address);
    }
    return true;
}

bool ResolveHostName(const QString& name, uint32_t& address) {
    const std::optional<uint32_t> found = Platform::Names().AddressOf(name);
    if (found) {
        address = *found;
    }
    return found.has_value();
}

uint32_t LocalAddress() {
    Resolver& names = Platform::Names();
    return names.AddressOf(names.LocalHostName()).value_or(0);
}

QString MacToText(const uint8_t* mac) {
    return QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

bool ParseMac(const QString& text, uint8_t bytes[6]) {
    if (text.size() < 12) {
        return false;
    }
    int nibbles[12];
    int count = 0;
    for (qsizetype i = 0; i < text.size() && count < 12; ++i) {
        const int v = HexValue(text[i]);
        if (v >= 0) {
            nibbles[count++] = v;
        }
    }
    if (count != 12) {
        return false;
    }
    for (int k = 0; k < 6; ++k) {
        bytes[k] = uint8_t(nibbles[2 * k] * 16 + nibbles[2 * k + 1]);
    }
    return true;
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

int HexDigit(int value) {
    if (value < 0 || value > 15) {
        return -1;
    }
    return "0123456789abcdef"[value];
}

int64_t ParseHex(const QString& text) {
    int64_t value = 0;
    int digits = 0;
    for (QChar c : text) {
        const int v = HexValue(c);
        if (v < 0) {
            return -1;
        }
        if (++digits > 8) {
            return -2;
        }
        value = value * 16 + v;
    }
    return value;
}
