#pragma once

#include <QString>

struct WolEntry;

// "%d.%d.%d.%d" of host octet OR (255 - mask octet) for each octet, both texts read as
// four dot-separated decimal numbers (numbers that cannot be read count as 0). A host
// or mask number outside 0-255 gives a text that is no address, so nothing is sent.
QString DirectedBroadcast(const QString& host, const QString& mask);

// Where the entry's packets go: its host text for "Internet", the directed broadcast of
// its host and mask for "Local network".
QString WolDestination(const WolEntry& entry);
