/*
 * Turns socket table rows into the texts the Port Monitor shows. ColumnsOf builds the six column
 * texts for a row, and every output starts from it: the page's list items, the command's tab
 * lines, the JSON array and the HTML report. The remaining functions name states and protocols,
 * format addresses and the header count, and map a reset refusal to a message.
 */
#include "PortMonitorText.h"

#include <arpa/inet.h>

#include <QJsonObject>
#include <algorithm>
#include <cerrno>

#include "PortNames.h"
#include "Report.h"

namespace PortMonitorText {

namespace {

const char* const kStateNames[] = {"Closed",    "Listen",     "Syn_sent", "Syn_rcvd", "Establish", "FIN_WAIT1",
                                   "FIN_WAIT2", "CLOSE_WAIT", "Closing",  "LAST_ACK", "TIME_WAIT", "Delete_TCB"};

bool IsTcp(const SocketTable::Row& row) {
    return row.protocol == SocketTable::Protocol::Tcp;
}

QString PortTextOf(const SocketTable::Row& row, uint16_t port) {
    return IsTcp(row) ? TcpPortText(port) : UdpPortText(port);
}

}  // namespace

QString StateName(uint32_t state) {
    // The table starts at state 1. So 1 gives "Closed", 5 gives "Establish", and 0 or anything
    // above 12 gives "UNKNOWN".
    return state >= 1 && state <= std::size(kStateNames) ? kStateNames[state - 1] : "UNKNOWN";
}

QString ProtocolText(const SocketTable::Row& row) {
    const QString base = IsTcp(row) ? "TCP" : "UDP";
    return row.family == SocketTable::Family::Ipv6 ? base + "v6" : base;
}

QString AddressText(SocketTable::Family family, const std::array<uint8_t, 16>& address) {
    const bool ipv6 = family == SocketTable::Family::Ipv6;
    const size_t size = ipv6 ? 16 : 4;
    // Only the family's own bytes are tested: 4 for IPv4, 16 for IPv6. An all-zero address, as on
    // an endpoint bound to any address, shows as an empty column.
    if (std::all_of(address.begin(), address.begin() + ptrdiff_t(size), [](uint8_t b) { return b == 0; })) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(ipv6 ? AF_INET6 : AF_INET, address.data(), text, sizeof text);
    return QString::fromLatin1(text);
}

Columns ColumnsOf(const SocketTable::Row& row) {
    Columns c;
    c[0] = ProtocolText(row);
    c[1] = AddressText(row.family, row.localAddress);
    c[2] = PortTextOf(row, row.localPort);
    // UDP rows leave the remote address, remote port and state columns as empty strings.
    if (IsTcp(row)) {
        c[3] = AddressText(row.family, row.remoteAddress);
        c[4] = PortTextOf(row, row.remotePort);
        c[5] = StateName(row.state);
    }
    return c;
}

QString RefusalReason(const Error& error) {
    // EACCES and EPERM get fixed explanations; any other error falls back to its own text.
    if (error == Error::System(EACCES)) {
        return kNotYours;
    }
    if (error == Error::System(EPERM)) {
        return kNeedsRoot;
    }
    return error.Text();
}

QString CloseFailedMessage(const Error& error) {
    return QString(kCloseFailed) + "\n" + RefusalReason(error);
}

QString ProtocolHeader(size_t rowCount) {
    // With 0 rows the plain header is shown; with 42 rows it reads as that header followed by " -
    // 42".
    return rowCount == 0 ? QString(kHeaders[0]) : QString::asprintf("%s - %d", kHeaders[0], int(rowCount));
}

void AppendReport(QString& text, const std::vector<SocketTable::Row>& rows) {
    ReportBegin(text, kReportTitle);
    const size_t n = rows.size();
    for (size_t i = 0; i < n; ++i) {
        // Each entry is numbered from 1 out of the total, for example "3/10". Its rule and column
        // pairs follow.
        ReportLine(text, QString("%1/%2").arg(i + 1).arg(n));
        text += "<HR SIZE=\"1\">";
        const Columns c = ColumnsOf(rows[i]);
        for (int k = 0; k < kColumnCount; ++k) {
            ReportPair(text, kHeaders[k], c[size_t(k)]);
        }
    }
    // A closing rule is added only after at least one entry, so an empty report holds just its
    // beginning and end.
    if (n > 0) {
        text += "<HR SIZE=\"1\">";
    }
    ReportEnd(text);
}

QString TabLine(const SocketTable::Row& row) {
    const Columns c = ColumnsOf(row);
    return QStringList(c.begin(), c.end()).join('\t');
}

QJsonArray Json(const std::vector<SocketTable::Row>& rows) {
    static const char* const kKeys[kColumnCount] = {"protocol",      "localAddress", "localPort",
                                                    "remoteAddress", "remotePort",   "state"};
    QJsonArray list;
    for (const SocketTable::Row& row : rows) {
        const Columns c = ColumnsOf(row);
        QJsonObject object;
        for (int k = 0; k < kColumnCount; ++k) {
            // Keys follow the column order. UDP rows therefore carry empty strings for the remote
            // fields and the state.
            object[kKeys[k]] = c[size_t(k)];
        }
        list.append(object);
    }
    return list;
}

}  // namespace PortMonitorText
