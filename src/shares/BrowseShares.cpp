/*
 * Path rules and row building for Browse Shares, with no widgets. Backslash paths are split by
 * character position, servers are keyed through ServerGroupCache, and enumeration results become
 * BrowseRow lists checked against ShareList. CDlgBrowseShares calls these for each location it
 * shows.
 */
#include "BrowseShares.h"

#include <QUrl>

#include "ServerGroupCache.h"
#include "ShareList.h"

namespace BrowseShares {

QString Location(const QString& path) {
    for (const QChar c : path) {
        if (c != u'\\') {
            return path;
        }
    }
    return {};
}

QString Parent(const QString& path) {
    const qsizetype last = path.lastIndexOf(u'\\');
    // This also covers no backslash at all (-1): \\srv\share gives \\srv, while \\srv gives a lone
    // backslash, which Location turns into the top level.
    if (last < 1) {
        return {};
    }
    return Location(path.left(last));
}

QString ServerPart(const QString& path) {
    const qsizetype first = path.indexOf(u'\\', 2);
    return first < 0 ? path : path.left(first);
}

bool IsSharePath(const QString& path) {
    if (!path.startsWith(QLatin1String("\\\\"))) {
        return false;
    }
    const qsizetype slash = path.indexOf(u'\\', 2);
    return slash > 2 && slash + 1 < path.size();
}

QString ServerKeyOf(const QString& path) {
    // Only a UNC path names a server; a workgroup's name does not.
    if (!path.startsWith(QLatin1String("\\\\"))) {
        return {};
    }
    const QString server = ServerPart(path);
    return server.size() > 2 ? ServerGroupCache::ServerKey(server) : QString();
}

void NoteServer(ServerGroupCache& cache, const QString& path) {
    const QString key = ServerKeyOf(path);
    if (!key.isEmpty() && !cache.Groups().contains(key)) {
        cache.Set(key, {});
    }
}

std::vector<BrowseRow> TopLevelRows(const ServerGroupCache& cache, const ShareList& list) {
    std::vector<BrowseRow> rows;
    for (const auto& [key, group] : cache.Groups()) {
        BrowseRow row{key, group, BrowseRow::Icon::Server};
        for (const ShareEntry& e : list.Entries()) {
            // Any one unreachable entry on that server marks the row.
            if (e.GetStatus() == ShareEntry::StatusUnreachable && ServerGroupCache::ServerKey(e.RemoteName()) == key) {
                row.icon = BrowseRow::Icon::ServerUnreachable;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<BrowseRow> NetworkRows(const std::vector<ShareService::Resource>& resources, const ShareList& list) {
    using Type = ShareService::Resource::Type;
    std::vector<BrowseRow> rows;
    for (const ShareService::Resource& r : resources) {
        // Workgroups and servers keep the Container icon, so they are entered rather than chosen.
        BrowseRow row{r.name, {}, BrowseRow::Icon::Container};
        switch (r.type) {
            case Type::Workgroup:
            case Type::Server:
                break;
            case Type::Folder:
            case Type::Printer: {
                if (r.name.endsWith(u'$')) {
                    continue;
                }
                const bool listed = list.FindByRemote(r.name).has_value();
                if (r.type == Type::Folder) {
                    row.icon = listed ? BrowseRow::Icon::FolderListed : BrowseRow::Icon::Folder;
                } else {
                    row.icon = listed ? BrowseRow::Icon::PrinterListed : BrowseRow::Icon::Printer;
                }
                break;
            }
            case Type::Other:
                continue;
        }
        rows.push_back(row);
    }
    return rows;
}

QStringList PathChoices(const QStringList& history) {
    QStringList choices;
    for (const QString& path : history) {
        const QString parent = Parent(path);
        // \\srv\share offers \\srv; \\srv has the top level as its parent, so it is offered
        // itself. Duplicates are found without regard to case, and the first spelling is kept.
        const QString choice = parent.isEmpty() ? path : parent;
        if (!choices.contains(choice, Qt::CaseInsensitive)) {
            choices.append(choice);
        }
    }
    return choices;
}

QString SmbUrl(const QString& unc) {
    QString url = "smb://";
    const QStringList names = unc.mid(2).split(u'\\', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < names.size(); ++i) {
        url += (i > 0 ? "/" : "") + QString::fromLatin1(QUrl::toPercentEncoding(names[i]));
    }
    return url;
}

}  // namespace BrowseShares
