#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The wake-up frame a network card listens for: six bytes 0xFF, then its MAC six
// bytes long, sixteen times; 102 bytes.
inline constexpr int kMagicPacketSize = 6 + 16 * 6;

// The MAC bytes of a Wake on LAN MAC text. Pairs of hex digits are read at positions
// 0, 3, 6, 9, 12, 15 (one separator of any kind between pairs); a pair that is not two
// hex digits is skipped and the next one takes its place; bytes not filled stay 0.
// Twelve hex digits without separators are read as the six bytes they spell.
void WolMacBytes(const QString& text, uint8_t mac[6]);

// True when the packet of the text wakes the MAC the text names: six pairs of hex
// digits with one separator between pairs, or twelve hex digits, and nothing else.
// Other shapes ("00-11-22-33-44", "0011.2233.4455", a trailing blank) are read by
// position into the packet of another MAC, so the page and the command refuse them.
bool IsWolMac(const QString& text);

QByteArray MagicPacket(const uint8_t mac[6]);
QByteArray MagicPacket(const QString& macText);
