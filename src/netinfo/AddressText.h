#pragma once

#include <QString>
#include <cstdint>

// Text forms of IPv4 and MAC addresses. IPv4 addresses are 32-bit values in network
// byte order; MAC addresses are 6 bytes in wire order.

// True for 7 to 15 digits and dots read as four dot-separated numbers, each 0 to 255;
// numbers that are missing count as 0 ("10.20.30." passes). Host names never pass.
bool IsDottedQuad(const QString& text);

// The address the text names (inet_addr rules); 0xFFFFFFFF (255.255.255.255) when the
// text is not an address.
uint32_t ParseAddress(const QString& text);

// Dotted text of the address; with `name`, also the host name by the platform's reverse
// look-up (empty when there is none). False when the address cannot be formatted.
bool FormatAddress(uint32_t address, QString& text, QString* name = nullptr);

// The IPv4 address of a host name (network byte order) by the platform's resolver, or
// nothing (`address` is left as it was).
bool ResolveHostName(const QString& name, uint32_t& address);

// The first IPv4 address of this machine's host name by the platform's resolver, or 0.
uint32_t LocalAddress();

// "%02X-%02X-%02X-%02X-%02X-%02X" of the six bytes.
QString MacToText(const uint8_t* mac);

// The first 12 hex digits of the text as six bytes, other characters skipped
// ("00:1A:2b:3C:4d:5E" and "001A2B3C4D5E" alike). False for fewer than 12 digits.
bool ParseMac(const QString& text, uint8_t bytes[6]);

// 0-15 for 0-9, a-f, A-F; else -1.
int HexValue(QChar c);
// The character '0'-'9', 'a'-'f' for 0-15; else -1.
int HexDigit(int value);
// Up to 8 hex digits as a number; -1 for a character that is no hex digit, -2 for
// more than 8 digits.
int64_t ParseHex(const QString& text);
