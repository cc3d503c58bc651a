#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "Error.h"
#include "SocketTable.h"

// The texts of the Port Monitor: the list's columns, the messages, the report and the
// command's output, all from the engine's rows.
namespace PortMonitorText {

inline constexpr int kColumnCount = 6;
inline constexpr const char* kHeaders[kColumnCount] = {"Protocol",       "Local Address", "Local Port",
                                                       "Remote Address", "Remote Port",   "Connect State"};
inline constexpr char kNotConnected[] = "Error closing connection,the port is not connected";
inline constexpr char kCloseFailed[] = "Error closing connection.";
inline constexpr char kNotYours[] = "not your connection";
inline constexpr char kNeedsRoot[] = "Disconnect needs root";
inline constexpr char kReportFile[] = "TCP_UDPPortStateReport.html";
inline constexpr char kReportTitle[] = "TCP/UDP Port State";

using Columns = std::array<QString, kColumnCount>;

// "Closed" ... "Delete_TCB"; "UNKNOWN" for any other value.
QString StateName(uint32_t state);
// "TCP", "UDP", and "TCPv6", "UDPv6" for IPv6 endpoints.
QString ProtocolText(const SocketTable::Row& row);
// Dotted decimal or the standard IPv6 text; the unspecified address is empty.
QString AddressText(SocketTable::Family family, const std::array<uint8_t, 16>& address);
// The six columns of a row; a UDP row leaves the remote side and the state empty.
Columns ColumnsOf(const SocketTable::Row& row);
// Why a reset was refused: EACCES, the helper's "not the caller's connection" (or not a
// connection at all); EPERM, nobody here has the right; else the system's text.
QString RefusalReason(const Error& error);
// The page's message for a refused reset: kCloseFailed, and the reason on its own line.
QString CloseFailedMessage(const Error& error);
// "Protocol" for an empty list, "Protocol - N" otherwise.
QString ProtocolHeader(size_t rowCount);

// The report page: per row "i/N", a rule and the six labelled columns; one more rule
// after the last row.
void AppendReport(QString& text, const std::vector<SocketTable::Row>& rows);

// The command's forms: the columns tab-separated, one row a line; the same as JSON.
QString TabLine(const SocketTable::Row& row);
QJsonArray Json(const std::vector<SocketTable::Row>& rows);

}  // namespace PortMonitorText
