#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "TraceHop.h"

// The texts of Trace Route: what the page, the command and the report show.
namespace TraceText {

inline constexpr char kEmptyAddress[] = "The address can not be empty!";
inline constexpr char kBadAddress[] = "Invalidate host name or IP address!";
inline constexpr char kReportFile[] = "TraceRoute_Report.html";
inline constexpr char kReportTitle[] = "Trace Route Report";
inline constexpr char kNoName[] = "N/A";

// The row icons, by their index in the program's small image list.
enum Icon {
    kNoIcon = -1,
    kStartIcon = 17,
    kGoodHop = 18,
    kFairHop = 19,
    kPoorHop = 20,
    kSilentHop = 21,
    kEndIcon = 22,
};

enum Column { kHopColumn, kRttColumn, kIpColumn, kHostNameColumn, kWhoisColumn, kLocationColumn, kColumns };

// Whether a probe counts as answered: an echo reply or a router's "time-to-live
// expired".
bool Answered(uint32_t status);

// "12 <1 *": each probe's time, "<1" for 0 ms, "*" for a failed probe; the command
// line separates them with tabs.
QString RttText(const TraceHop& hop, QChar separator = ' ');
// The icon by the mean of the answered times and the failed probes.
Icon HopIcon(const TraceHop& hop);
// The hop's address, or the status text of its first probe when none was answered.
QString IpText(const TraceHop& hop);
// The hop's host name, or "N/A".
QString HostNameText(const TraceHop& hop);

// The six columns of a hop row whose annotations are in (the host name only with
// `withName`; the others as they are).
QStringList HopRow(int index, const TraceHop& hop, bool withName);
// The three columns of a start or end row: "#N", "@ hh:mm:ss", "@ MM/dd/yyyy".
QStringList FrameRow(int traceNumber, const QDateTime& at);

// Whether "Ping" may take the row: its IP column has at least 7 characters and does not
// begin with "@", "S" or "E".
bool PingableIpText(const QString& ipText);

// The report's body for the list's rows (each the texts of its columns; separator rows
// empty), as the Report button writes it.
void ReportBody(QString& html, const QList<QStringList>& rows);

}  // namespace TraceText
