#include "ScanIpText.h"

#include <QJsonObject>

#include "PortNames.h"
#include "Report.h"
#include "TerminalText.h"

namespace ScanIpText {

QStringList ColumnTitles() {
    return {"Name", "IP Address", "MAC Address", "NIC Vendor", "Group", "Tcp Open"};
}

QString NameText(const ScanHost& host) {
    if (!host.name.isEmpty()) {
        return host.name;
    }
    return host.vendor.isEmpty() ? QString("?") : "?-" + host.vendor;
}

QString TcpOpenText(const ScanHost& host) {
    return host.ports.empty() ? QString() : QString::number(host.ports.size());
}

QStringList ColumnTexts(const ScanHost& host) {
    return {NameText(host), host.ip, host.mac, host.vendor, host.group, TcpOpenText(host)};
}

QString PortListText(const std::vector<uint16_t>& ports) {
    QString text;
    for (uint16_t port : ports) {
        text += TcpPortText(port) + "; ";
    }
    return text;
}

QString ReportName(const QString& nameText) {
    if (nameText.startsWith('?')) {
        return "?Unknown";
    }
    if (nameText.startsWith("\\\\")) {
        return nameText.mid(2);
    }
    return nameText;
}

namespace {
QString GroupText(const ScanHost& host) {
    return host.group.isEmpty() ? QString("?Unknown") : host.group;
}
}  // namespace

void BuildReport(QString& text, const std::vector<const ScanHost*>& rows, bool tcpResults, const QDateTime& now) {
    ReportBegin(text, kReportTitle, now);
    const int n = int(rows.size());
    for (int i = 0; i < n; ++i) {
        const ScanHost& host = *rows[size_t(i)];
        text += QString("%1/%2<HR SIZE=\"1\">").arg(i + 1).arg(n);
        ReportPair(text, "Host Name", ReportName(NameText(host)));
        ReportPair(text, "IP Address", host.ip);
        ReportPair(text, "Mac Address", host.mac);
        ReportPair(text, "INC Vendor", host.vendor);
        ReportPair(text, "Group Name", GroupText(host));
        if (!tcpResults) {
            continue;
        }
        const QString open = TcpOpenText(host);
        if (open.isEmpty()) {
            ReportPair(text, "TCP port open", "Not found");
            continue;
        }
        ReportPair(text, "TCP port open", open);
        if (!host.ports.empty()) {
            ReportLine(text, "TCP port open list:");
            ReportLine(text, PortListText(host.ports));
        }
    }
    if (n > 0) {
        text += "<HR SIZE=\"1\">";
    }
    ReportEnd(text);
}

QString ClipboardText(const std::vector<const ScanHost*>& rows) {
    QString text;
    for (const ScanHost* host : rows) {
        text += QString("%1 \t%2\r\n").arg("Host Name:", ReportName(NameText(*host)));
        text += QString("%1 \t%2 \r\n").arg("IP Address:", host->ip);
        text += QString("%1 \t%2 \r\n").arg("Mac Address:", host->mac);
        text += QString("%1 \t%2\r\n").arg("INC Vendor:", host->vendor);
        text += QString("%1 \t%2\r\n").arg("Group Name:", GroupText(*host));
        text += "\r\n";
    }
    return text;
}

QString CommandLine(const ScanHost& host) {
    // Names and groups are what the hosts call themselves: each goes in printable, so
    // none can add a column or reach the terminal.
    QStringList columns = ColumnTexts(host);
    for (QString& column : columns) {
        column = TerminalText::Printable(column);
    }
    return columns.join('\t');
}

QJsonArray JsonRows(const std::vector<const ScanHost*>& rows) {
    QJsonArray array;
    for (const ScanHost* host : rows) {
        QJsonArray ports;
        for (uint16_t port : host->ports) {
            ports.append(port);
        }
        array.append(QJsonObject{{"name", NameText(*host)},
                                 {"ip", host->ip},
                                 {"mac", host->mac},
                                 {"vendor", host->vendor},
                                 {"group", host->group},
                                 {"tcpOpen", ports}});
    }
    return array;
}

}  // namespace ScanIpText
