/*
 * Turns node status answers into rows, puts chosen rows into the server cache, and formats rows as
 * tab-separated lines or indented JSON. Apply changes only the cache in memory; its Outcome tells
 * the caller whether to save and which single name was picked.
 */
#include "ServerScanEngine.h"

#include <arpa/inet.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AddressText.h"
#include "ServerGroupCache.h"
#include "TerminalText.h"

namespace ServerScanEngine {

std::optional<ServerScanRow> RowOf(const ScanFinding& finding) {
    if (finding.name.isEmpty()) {
        return std::nullopt;
    }
    return ServerScanRow{"\\\\" + finding.name, finding.group, finding.address};
}

QString AddressText(const ServerScanRow& row) {
    QString text;
    FormatAddress(row.address, text);
    return text;
}

Outcome Apply(ServerGroupCache& cache, const std::vector<ServerScanRow>& chosen, bool clearCached) {
    if (clearCached) {
        cache.Clear();
    }
    Outcome outcome;
    for (const ServerScanRow& row : chosen) {
        if (row.name.isEmpty()) {
            continue;
        }
        const QString key = row.name.toUpper();
        // A new key is first stored with an empty group, and the row is skipped if Set refuses it.
        // A key that is already known keeps its group unless the row brings one.
        if (!cache.Groups().count(key) && !cache.Set(key, QString())) {
            continue;
        }
        if (!row.group.isEmpty()) {
            cache.Set(key, row.group);
        }
    }
    // save depends on how many rows were chosen, not on whether any row was stored.
    outcome.save = !chosen.empty();
    if (chosen.size() == 1) {
        outcome.chosen = chosen.front().name;
    }
    return outcome;
}

QString Lines(const std::vector<ServerScanRow>& rows) {
    QString text;
    for (const ServerScanRow& row : rows) {
        text += TerminalText::Printable(row.name) + "\t" + TerminalText::Printable(row.group) + "\t" +
                AddressText(row) + "\n";
    }
    return text;
}

QByteArray Json(const std::vector<ServerScanRow>& rows) {
    QJsonArray list;
    for (const ServerScanRow& row : rows) {
        list.append(QJsonObject{{"name", row.name}, {"group", row.group}, {"ip", AddressText(row)}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

}  // namespace ServerScanEngine
