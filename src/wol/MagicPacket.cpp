#include "MagicPacket.h"

#include <algorithm>
#include <cstring>

#include "AddressText.h"

void WolMacBytes(const QString& text, uint8_t mac[6]) {
    std::memset(mac, 0, 6);
    // Read by position, "001122334455" would give four bytes and two zeros: a packet
    // that wakes nobody although every send succeeds.
    if (text.size() == 12 && std::all_of(text.begin(), text.end(), [](QChar c) { return HexValue(c) >= 0; })) {
        ParseMac(text, mac);
        return;
    }
    int filled = 0;
    for (qsizetype i = 0; i + 1 < text.size() && filled < 6; i += 3) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high >= 0 && low >= 0) {
            mac[filled++] = uint8_t(high * 16 + low);
        }
    }
}

bool IsWolMac(const QString& text) {
    constexpr qsizetype kDigitsOnly = 12;
    constexpr qsizetype kWithSeparators = 17;
    uint8_t named[6];
    uint8_t sent[6];
    WolMacBytes(text, sent);
    // A separator that is itself a hex digit makes the two readings differ.
    return (text.size() == kDigitsOnly || text.size() == kWithSeparators) && ParseMac(text, named) &&
           std::equal(named, named + 6, sent);
}

QByteArray MagicPacket(const uint8_t mac[6]) {
    QByteArray packet(6, char(0xFF));
    for (int i = 0; i < 16; ++i) {
        packet.append(reinterpret_cast<const char*>(mac), 6);
    }
    return packet;
}

QByteArray MagicPacket(const QString& macText) {
    uint8_t mac[6];
    WolMacBytes(macText, mac);
    return MagicPacket(mac);
}
