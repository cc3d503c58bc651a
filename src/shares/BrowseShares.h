#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "ShareService.h"

class ServerGroupCache;
class ShareList;

// One row of the Browse Shares list. The icon also says what the row is: a container
// the user can go into, a share, or a known server at the top level.
struct BrowseRow {
    enum class Icon {
        Container,          // a workgroup or a server below the top level
        Folder,             // a folder share that is not in the share list
        FolderListed,       // a folder share that the share list holds
        Printer,            // a printer share that is not in the share list
        PrinterListed,      // a printer share that the share list holds
        Server,             // a top-level row: a server the program knows
        ServerUnreachable,  // a top-level row whose server has a share list entry it could not reach
    };
    QString name;   // the path to go into or choose: UNC, or a workgroup's name
    QString group;  // top level only: the server's workgroup
    Icon icon = Icon::Server;

    bool IsPrinter() const { return icon == Icon::Printer || icon == Icon::PrinterListed; }
    // A row that a double tap goes into rather than chooses.
    bool IsContainer() const {
        return icon == Icon::Container || icon == Icon::Server || icon == Icon::ServerUnreachable;
    }
    ShareService::Kind Kind() const { return IsPrinter() ? ShareService::Kind::Printer : ShareService::Kind::Folder; }
};

// What Browse Shares does without widgets: its path rules, the rows of a location, and
// what opening the dialog takes from its history. A location is a text path: empty (or
// only backslashes) is the top level, the servers of ServerGroupCache; anything else is
// enumerated by the share redirector, normally "\\server".
namespace BrowseShares {

// The path as a location: empty for a text made only of backslashes.
QString Location(const QString& path);
// The text before the last backslash at position 1 or later; the top level (empty) when
// that leaves only backslashes or there is no such backslash.
QString Parent(const QString& path);
// The text before the first backslash at position 2 or later; the whole path without one.
QString ServerPart(const QString& path);
// Two backslashes, a server name, a backslash and at least one more character.
bool IsSharePath(const QString& path);

// The cache key of the server a path lies on; empty when the path names no server (the
// top level, a workgroup's name).
QString ServerKeyOf(const QString& path);
// Adds the server of `path` to `cache` with an empty workgroup unless it is known.
void NoteServer(ServerGroupCache& cache, const QString& path);

// The top level: every server of the cache with its workgroup, in the cache's order.
std::vector<BrowseRow> TopLevelRows(const ServerGroupCache& cache, const ShareList& list);
// The rows of an enumeration in the order delivered. Hidden shares (a name ending in
// "$") are left out as the platform's own browser leaves them out, and so are shares that
// are neither folders nor printers: nothing here could connect them.
std::vector<BrowseRow> NetworkRows(const std::vector<ShareService::Resource>& resources, const ShareList& list);

// The path box's choices when the dialog opens: the parent of each history path (the path
// itself when that parent is the top level), without duplicates.
QStringList PathChoices(const QStringList& history);

// The smb:// URL of a UNC name, each name percent-encoded, for the desktop's file manager.
QString SmbUrl(const QString& unc);

}  // namespace BrowseShares
