/*
 * Builds an HTML page in a string. ReportBegin opens it, then sections, lines, pairs and counters
 * are appended in call order, and ReportEnd closes it. Caller-given text is escaped with
 * toHtmlEscaped; counter numbers are not, because they are formatted here.
 */
#include "Report.h"

void ReportBegin(QString& text, const QString& title, const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    // The page is written as UTF-8: without saying so a browser guesses another
    // encoding and garbles every non-ASCII host or adapter name.
    text += "<html><meta charset=\"utf-8\"><body>";
    text += "<title>Tarn Corvinet Report</title>";
    text += "<HR SIZE=\"2\">";
    text += "<H3 align=\"center\"><FONT color=\"#0033ff\">";
    text += title.toHtmlEscaped();
    text += "</FONT></H3>";
    text += "<H5 align=\"center\"><FONT>";
    // The time is written as zero-padded hour:minute:second, then month/day/year, with the year
    // unpadded.
    text += QString::asprintf("%02d:%02d:%02d %02d/%02d/%d", time.hour(), time.minute(), time.second(), date.month(),
                              date.day(), date.year());
    text += "</FONT></H5>";
    text += "<H6 align=\"right\"><FONT>";
    text += "-Tarn Corvinet v4.0";
    text += "</FONT></H6>";
}

void ReportSection(QString& text, const QString& heading) {
    text += "<HR SIZE=\"1\">";
    text += "<H4 align=\"center\"><FONT color=\"#009900\">";
    text += heading.toHtmlEscaped();
    text += "</FONT></H4>";
    text += "<HR SIZE=\"1\">";
}

void ReportLine(QString& text, const QString& line) {
    text += "<P>&nbsp;";
    text += line.toHtmlEscaped();
    text += "</P>";
}

void ReportPair(QString& text, const QString& label, const QString& value) {
    text += "<P>&nbsp;";
    text += label.toHtmlEscaped();
    text += ": ";
    text += value.toHtmlEscaped();
    text += "</P>";
}

namespace {

// `standsOut` picks the look: a plain paragraph, or bold magenta when `small` and bold red
// otherwise. `small` only matters when the number stands out.
void AppendCounter(QString& text, const QString& label, const QString& number, bool standsOut, bool small) {
    if (!standsOut) {
        text += "<P>&nbsp;";
    } else if (small) {
        text += "<P><FONT color=\"#ff00cc\"><STRONG>&nbsp;";
    } else {
        text += "<P><FONT color=\"#ff3333\"><STRONG>&nbsp;";
    }
    text += label.toHtmlEscaped();
    text += ": ";
    text += number;
    text += standsOut ? "</STRONG></FONT></P>" : "</P> ";
}

}  // namespace

void ReportCounter(QString& text, const QString& label, uint32_t number, bool highlight, const char* format) {
    // Only a nonzero number stands out with `highlight`. For example, 7 is magenta, 12 is red, and
    // 0 stays plain.
    AppendCounter(text, label, QString::asprintf(format, number), highlight && number != 0, number < 10);
}

void ReportCounter64(QString& text, const QString& label, int64_t number, bool highlight) {
    // The test is number > 0, so a negative counter never stands out, even though it counts as
    // `small`.
    AppendCounter(text, label, QString::number(number), highlight && number > 0, number < 10);
}

// Closes the body and html tags opened by ReportBegin, so it must be the last call.
void ReportEnd(QString& text) {
    text += "</body></html>";
}
