#include "WolDestination.h"

#include <QStringList>
#include <array>

#include "WolEntry.h"

namespace {

// The four numbers of "%d.%d.%d.%d" as sscanf reads them: blanks and a sign before
// each number, dots exactly between them; reading stops at the first mismatch. Numbers
// are capped so that no sum overflows; any capped one is out of range already.
std::array<int, 4> FourNumbers(const QString& text) {
    std::array<int, 4> numbers{};
    qsizetype i = 0;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            if (i >= text.size() || text[i] != '.') {
                break;
            }
            ++i;
        }
        while (i < text.size() && text[i].isSpace()) {
            ++i;
        }
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        const qsizetype start = i;
        int value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = std::min(value * 10 + (text[i].unicode() - '0'), 100000);
        }
        if (i == start) {
            break;
        }
        numbers[n] = negative ? -value : value;
    }
    return numbers;
}

}  // namespace

QString DirectedBroadcast(const QString& host, const QString& mask) {
    const std::array<int, 4> h = FourNumbers(host);
    const std::array<int, 4> m = FourNumbers(mask);
    QStringList octets;
    for (int i = 0; i < 4; ++i) {
        octets.append(QString::number(h[i] | (255 - m[i])));
    }
    return octets.join(u'.');
}

QString WolDestination(const WolEntry& entry) {
    return entry.IsLocalNetwork() ? DirectedBroadcast(entry.host, entry.mask) : entry.host;
}
