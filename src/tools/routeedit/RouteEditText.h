#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "RouteListRow.h"

// The texts of Route Edit: the list's columns, the fields a row fills, the command's
// lines and JSON, the report and the messages.
namespace RouteEditText {

inline constexpr int kColumnCount = 8;
// The headers of the list's columns; the first also carries the row count.
extern const char* const kColumnTitles[kColumnCount];
// The report's label for each column.
extern const char* const kReportLabels[kColumnCount];

inline constexpr char kEnterDestination[] = "Please enter destination IP address.";
inline constexpr char kEnterNetmask[] = "Please enter netmask.";
inline constexpr char kEnterGateway[] = "Please enter gateway.";
inline constexpr char kInvalidAddress[] = "Can not scan the network with invalid IP address!";
inline constexpr char kDestinationOutsideMask[] = "Parameter error! Dest&Mask!=Desk";
inline constexpr char kCreateInvalidParameter[] = "CreateIpForwardEntry failed: Invalid Parameter";
inline constexpr char kCreateNotSupported[] = "CreateIpForwardEntry not supported";
inline constexpr char kChanged[] = "Entry changed successfully!";
inline constexpr char kChangeInvalidParameters[] = "INVALID PARAMETERS";
inline constexpr char kNoMatchingEntry[] = "No matching entry found";
inline constexpr char kNotInTable[] = "Destination specified is not in table.";
inline constexpr char kTableEmpty[] = "The route table is empty!";

inline constexpr char kReportFile[] = "Route Table Report.html";
inline constexpr char kReportTitle[] = "Route Table Report";

// The dotted text of the destination: column 0, by which the list is sorted.
QString DestinationText(const RouteListRow& row);
// The eight column texts: destination, netmask, gateway, interface address with the
// adapter's index ("198.51.100.7(0x2)", the address alone without an adapter), metric,
// and the adapter's MAC, name and NIC vendor (empty without an adapter).
QStringList Columns(const RouteListRow& row);
// What selecting the row puts into Interface Index: its adapter's index as "%#x", or
// nothing when no adapter holds the interface's address.
QString InterfaceIndexField(const RouteListRow& row);

// The list as the page shows it: the headers, then one line per row, tab-separated.
QString Lines(const std::vector<RouteListRow>& rows);
// The rows as a JSON array of objects keyed by the column headers.
QString Json(const std::vector<RouteListRow>& rows);
// The whole report page.
QString Report(const std::vector<RouteListRow>& rows);

}  // namespace RouteEditText
