#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// One computer of the Wake on LAN list. It is identified by its MAC text (whatever the
// letter case) together with its host text (exactly as typed).
struct WolEntry {
    // Send options: to the host itself, or to the directed broadcast of its subnet.
    enum Option : uint16_t { kInternet = 0, kLocalNetwork = 1 };

    // Widths of the text fields; longer text is cut when it enters the list.
    static constexpr qsizetype kNameWidth = 128;
    static constexpr qsizetype kFieldWidth = 32;
    // Longer lines of "WOL.txt" are read up to this many characters.
    static constexpr qsizetype kMaxLine = 511;

    QString name;  // the MAC text when no name was given
    QString mask;  // dotted subnet mask, used by "Local network"
    QString host;  // host name or dotted IPv4 address
    QString mac;   // as typed, normally "%02X-%02X-%02X-%02X-%02X-%02X"
    uint16_t port = 0;
    uint16_t option = kInternet;

    bool Is(const QString& otherMac, const QString& otherHost) const {
        return mac.compare(otherMac, Qt::CaseInsensitive) == 0 && host == otherHost;
    }
    bool IsLocalNetwork() const { return option != kInternet; }

    // The line of "WOL.txt": name|MAC|host|mask|port|option| and a line feed.
    QString ToLine() const;
    // The entry of one line (without or with its line end); none unless the line holds
    // six fields each ended by "|". Port and option keep the low 16 bits of their number.
    static std::optional<WolEntry> FromLine(QStringView line);

    // The text as a field of width `width` can hold it. "|" and line breaks are
    // dropped: they would split the field when the list is read back.
    static QString FieldText(const QString& text, qsizetype width);
};
