#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "ServerGroupCache.h"
#include "ShareEntry.h"

// The texts of the share list as the page and `corvinet share` show them.
namespace ShareText {

// Why a name was refused: the line format of "map.txt" has no way to carry it.
inline constexpr char kUnstorableName[] = "a local or remote name cannot hold \"|\" or a line break";

// "New", "Connected", "Disconnected", "Failed", "Changed", "Unreachable".
QString StatusName(ShareEntry::Status status);
// "Network folder" or "Network printer".
QString KindName(ShareEntry::Kind kind);

// The list as aligned columns under a heading line (Local, Remote, Status, Kind, Group),
// outside text made printable; a sentence when the list is empty.
QString ListLines(const std::vector<ShareEntry>& entries, const ServerGroupCache& cache);
// One line of the list without its heading: the same columns separated by two blanks.
QString EntryLine(const ShareEntry& entry, const ServerGroupCache& cache);
// The list as a JSON array of {local, remote, status, kind, group}, status and kind as
// their numbers.
QByteArray ListJson(const std::vector<ShareEntry>& entries, const ServerGroupCache& cache);

}  // namespace ShareText
