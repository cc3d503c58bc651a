#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "ScanHost.h"

// The texts of the IP Scan list, its report, its clipboard text and the scan command.
// Rows are given in list order.
namespace ScanIpText {

inline constexpr char kReportFile[] = "ScanReport.html";
inline constexpr char kReportTitle[] = "Scan Network Report";
// Created empty beside the report.
inline constexpr char kReportSideFile[] = "ScanReport.pxl";

inline constexpr char kNoAddress[] = "Can not scan the network without IP address!";
inline constexpr char kNoOptions[] = "Please select the scanning options!";
inline constexpr char kInvalidAddress[] = "Can not scan the network with invalid IP address!";
inline constexpr char kNoMacForWol[] = "The host computer(s) without MAC address can not be added to Wake on LAN list!";

enum Column { kName, kIpAddress, kMacAddress, kNicVendor, kGroup, kTcpOpen, kColumns };
// The column headings, in order.
QStringList ColumnTitles();

// The "Name" column: the name, else "?" and, when the vendor is known, "-" and the vendor.
QString NameText(const ScanHost& host);
// The "Tcp Open" column: the number of open ports, empty when there is none.
QString TcpOpenText(const ScanHost& host);
// The text of every column, in order.
QStringList ColumnTexts(const ScanHost& host);
// Each port, with its service name in parentheses when it has one, followed by "; ".
QString PortListText(const std::vector<uint16_t>& ports);
// The host name as the report and the clipboard give it: "?Unknown" for a host without
// a name, a NetBIOS name without its leading "\\".
QString ReportName(const QString& nameText);

// The whole report page; the TCP lines only with `tcpResults`.
void BuildReport(QString& text, const std::vector<const ScanHost*>& rows, bool tcpResults,
                 const QDateTime& now = QDateTime::currentDateTime());
// The list as plain text with "\r\n" line ends; empty for an empty list.
QString ClipboardText(const std::vector<const ScanHost*>& rows);
// One line of the scan command: the columns, each made printable on a terminal
// (TerminalText), separated by tabs.
QString CommandLine(const ScanHost& host);
// The scan command's --json output: one object per host.
QJsonArray JsonRows(const std::vector<const ScanHost*>& rows);

}  // namespace ScanIpText
