/*
 * Builds the Wake on LAN texts that the page and the command share: column headings, send-option
 * names, a padded table, a JSON array and a one-line send report. Text fields taken from entries
 * pass through TerminalText::Printable before they reach the table or the report line.
 */
#include "WolText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "TerminalText.h"
#include "WolDestination.h"

namespace WolText {

QString Heading(Column column) {
    // The order follows enum Column, which indexes this array directly.
    static const char* const kHeadings[kColumnCount] = {"Name", "IP Address", "MAC Address",
                                                        "Mask", "Port",       "Send option"};
    return kHeadings[column];
}

QStringList OptionNames() {
    return {"Internet", "Local network"};
}

QString OptionName(const WolEntry& entry) {
    // Any entry that is not on the local network gets the name at the Internet index.
    return OptionNames()[entry.IsLocalNetwork() ? WolEntry::kLocalNetwork : WolEntry::kInternet];
}

QString ListLines(const std::vector<WolEntry>& entries) {
    if (entries.empty()) {
        return "The Wake on LAN list is empty.\n";
    }
    // Row 0 holds the headings, so the column widths below also cover each heading's length.
    std::vector<QStringList> rows(1);
    for (int c = 0; c < kColumnCount; ++c) {
        rows[0].append(Heading(Column(c)));
    }
    for (const WolEntry& e : entries) {
        // Names and hosts may come from a scan's NetBIOS and DNS answers.
        rows.push_back({TerminalText::Printable(e.name), TerminalText::Printable(e.host),
                        TerminalText::Printable(e.mac), TerminalText::Printable(e.mask), QString::number(e.port),
                        OptionName(e)});
    }
    // Example: heading "Name" (4) and names "Desk" and "Office PC" (9) give width 9, so each cell
    // in that column is padded to 11 characters.
    std::vector<qsizetype> widths(kColumnCount, 0);
    for (const QStringList& r : rows) {
        for (int c = 0; c < kColumnCount; ++c) {
            widths[size_t(c)] = std::max(widths[size_t(c)], r[c].size());
        }
    }
    QString text;
    for (const QStringList& r : rows) {
        for (int c = 0; c + 1 < kColumnCount; ++c) {
            text += r[c].leftJustified(widths[size_t(c)] + 2);
        }
        // The last column is not padded, so lines carry no trailing spaces.
        text += r[kColumnCount - 1] + "\n";
    }
    return text;
}

QByteArray ListJson(const std::vector<WolEntry>& entries) {
    QJsonArray list;
    for (const WolEntry& e : entries) {
        // Fields are written as stored, without the Printable filtering that ListLines applies.
        // Both the numeric option and its name are included.
        list.append(QJsonObject{{"name", e.name},
                                {"host", e.host},
                                {"mac", e.mac},
                                {"mask", e.mask},
                                {"port", e.port},
                                {"option", e.option},
                                {"sendOption", OptionName(e)}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

// The destination comes from WolDestination(e), not from e.host alone.
QString SentLine(const WolEntry& e, int sent, int retry) {
    return TerminalText::Printable(e.name) + " (" + TerminalText::Printable(e.mac) + ") -> " +
           TerminalText::Printable(WolDestination(e)) + ":" + QString::number(e.port) + ": " + QString::number(sent) +
           " of " + QString::number(retry) + " packets sent";
}

}  // namespace WolText
