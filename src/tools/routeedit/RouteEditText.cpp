/*
 * Turns route list rows into the page's texts. Columns builds one row's eight strings from its
 * route, its interface address and the adapter, if any. Lines, Json and Report each lay out a set
 * of rows from those same strings, so the three outputs agree on every row's contents. Addresses
 * become dotted text through FormatAddress, and the adapter fields come from the adapter helpers,
 * which are handed the row's adapter pointer even when it is null.
 */
#include "RouteEditText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AdapterFields.h"
#include "AddressText.h"
#include "Report.h"

namespace RouteEditText {

const char* const kColumnTitles[kColumnCount] = {"Network Dest", "Netmask", "Gateway",      "Interface(Index)",
                                                 "Metric",       "MAC",     "Adapter Name", "NIC Vendor"};
const char* const kReportLabels[kColumnCount] = {"Network Destination", "Netmask",   "Gateway",
                                                 "Interface(Index)",    "Metric",    "MAC Address",
                                                 "Adapter Name",        "NIC Vendor"};

namespace {

// Wraps FormatAddress, which writes into an out-parameter, so that each address column can be
// built in a single expression.
QString Dotted(uint32_t address) {
    QString text;
    FormatAddress(address, text);
    return text;
}

}  // namespace

QString DestinationText(const RouteListRow& row) {
    return Dotted(row.route.destination);
}

QString InterfaceIndexField(const RouteListRow& row) {
    QString text;
    IndexText(row.adapter, text);
    return text;
}

QStringList Columns(const RouteListRow& row) {
    QString interface = Dotted(row.interfaceAddress);
    // The index is added only when there is an adapter, so a row whose interface address no
    // adapter holds shows the bare address, such as 198.51.100.7.
    if (row.adapter != nullptr) {
        interface += "(" + InterfaceIndexField(row) + ")";
    }
    QString mac, name, vendor;
    MacText(row.adapter, mac);
    AdapterName(row.adapter, name);
    VendorName(row.adapter, vendor);
    // Unsigned: Linux metrics reach 2^32 - 1, which a signed number would show negative.
    return {DestinationText(row),
            Dotted(row.route.mask),
            Dotted(row.route.gateway),
            interface,
            QString::number(row.route.metric[0]),
            mac,
            name,
            vendor};
}

QString Lines(const std::vector<RouteListRow>& rows) {
    QStringList titles;
    for (const char* title : kColumnTitles) {
        titles.append(title);
    }
    // Only the first header carries the row count: three rows give "Network Dest - 3". An empty
    // list keeps the plain header, and the output is then the header line alone.
    if (!rows.empty()) {
        titles[0] = QString("%1 - %2").arg(titles[0]).arg(rows.size());
    }
    QString text = titles.join('\t') + "\n";
    for (const RouteListRow& row : rows) {
        text += Columns(row).join('\t') + "\n";
    }
    return text;
}

QString Json(const std::vector<RouteListRow>& rows) {
    QJsonArray array;
    for (const RouteListRow& row : rows) {
        const QStringList columns = Columns(row);
        QJsonObject object;
        // The keys are the short list headers without the count, not the report labels, so every
        // object has the same kColumnCount keys.
        for (int c = 0; c < kColumnCount; ++c) {
            object.insert(kColumnTitles[c], columns[c]);
        }
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson());
}

QString Report(const std::vector<RouteListRow>& rows) {
    QString text;
    ReportBegin(text, kReportTitle);
    const auto count = rows.size();
    for (size_t i = 0; i < count; ++i) {
        // Sections are numbered from 1, so the third of five rows becomes "Route Table Entry 3/5".
        // %zu matches the size_t values passed.
        ReportSection(text, QString::asprintf("Route Table Entry %zu/%zu", i + 1, count));
        const QStringList columns = Columns(rows[i]);
        for (int c = 0; c < kColumnCount; ++c) {
            ReportPair(text, kReportLabels[c], columns[c]);
        }
    }
    ReportEnd(text);
    return text;
}

}  // namespace RouteEditText
