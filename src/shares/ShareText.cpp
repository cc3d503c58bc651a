/*
 * Turns share entries into command-line text: a padded table, a single line per entry, or a JSON
 * array. The table and the single line go through Columns, which passes names and the workgroup
 * through TerminalText::Printable. The JSON keeps the raw strings and gives status and kind as
 * their numeric values.
 */
#include "ShareText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

#include "TerminalText.h"

namespace ShareText {

namespace {

QString GroupOf(const ShareEntry& e, const ServerGroupCache& cache) {
    return cache.Group(ServerGroupCache::ServerKey(e.RemoteName()));
}

// Names and workgroups may come from the redirector, a server or a hand-edited file.
QStringList Columns(const ShareEntry& e, const ServerGroupCache& cache) {
    return {TerminalText::Printable(e.LocalName()), TerminalText::Printable(e.RemoteName()), StatusName(e.GetStatus()),
            KindName(e.GetKind()), TerminalText::Printable(GroupOf(e, cache))};
}

}  // namespace

QString StatusName(ShareEntry::Status status) {
    // Indexed by the status value; a value at or above kStatusCount is printed as its number
    // instead.
    static const char* const kNames[ShareEntry::kStatusCount] = {"New",    "Connected", "Disconnected",
                                                                 "Failed", "Changed",   "Unreachable"};
    return status < ShareEntry::kStatusCount ? kNames[status] : QString::number(status);
}

QString KindName(ShareEntry::Kind kind) {
    return kind == ShareEntry::Kind::Printer ? "Network printer" : "Network folder";
}

QString ListLines(const std::vector<ShareEntry>& entries, const ServerGroupCache& cache) {
    if (entries.empty()) {
        return "The share list is empty.\n";
    }
    std::vector<QStringList> rows = {{"Local", "Remote", "Status", "Kind", "Group"}};
    for (const ShareEntry& e : entries) {
        rows.push_back(Columns(e, cache));
    }
    // Widths include the header row, so a column is never narrower than its heading.
    std::vector<qsizetype> widths(rows[0].size(), 0);
    for (const QStringList& r : rows) {
        for (qsizetype c = 0; c < r.size(); ++c) {
            widths[size_t(c)] = std::max(widths[size_t(c)], r[c].size());
        }
    }
    QString text;
    for (const QStringList& r : rows) {
        QString line;
        // Every column but the last is padded to its widest text plus two spaces; with "Share7" as
        // the widest local name, for example, the Local column takes 8 characters.
        for (qsizetype c = 0; c + 1 < r.size(); ++c) {
            line += r[c].leftJustified(widths[size_t(c)] + 2);
        }
        line += r.last();
        // An empty Group column would leave the padding of the column before it.
        while (line.endsWith(u' ')) {
            line.chop(1);
        }
        text += line + u'\n';
    }
    return text;
}

QString EntryLine(const ShareEntry& entry, const ServerGroupCache& cache) {
    QStringList columns = Columns(entry, cache);
    // A share with no workgroup drops the last column, so the line does not end in the two-space
    // separator.
    if (columns.last().isEmpty()) {
        columns.removeLast();
    }
    return columns.join("  ");
}

QByteArray ListJson(const std::vector<ShareEntry>& entries, const ServerGroupCache& cache) {
    QJsonArray list;
    for (const ShareEntry& e : entries) {
        list.append(QJsonObject{{"local", e.LocalName()},
                                {"remote", e.RemoteName()},
                                {"status", int(e.GetStatus())},
                                {"kind", int(e.GetKind())},
                                {"group", GroupOf(e, cache)}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

}  // namespace ShareText
