#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "WolEntry.h"

// The texts of Wake on LAN that the page and the command both show.
namespace WolText {

// The list's columns: "Name", "IP Address", "MAC Address" (the page's), then "Mask",
// "Port" and "Send option" (the fields below the page's list).
enum Column { kName, kHost, kMac, kMask, kPort, kOption, kColumnCount };
QString Heading(Column column);

// The send options in the order of WolEntry::Option: "Internet", "Local network".
QStringList OptionNames();
QString OptionName(const WolEntry& entry);

// The list as the command prints it: a table under the headings of every column.
QString ListLines(const std::vector<WolEntry>& entries);
// The list as a JSON array: each entry's fields and its send option's name.
QByteArray ListJson(const std::vector<WolEntry>& entries);

// "Desk (00-1B-21-3A-4C-60) -> 198.51.100.7:9: 3 of 3 packets sent"
QString SentLine(const WolEntry& entry, int sent, int retry);

}  // namespace WolText
