#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// The building operations of the tools' HTML reports. Each appends one piece of markup
// to `text`, the page being built. The texts they are given (titles, headings, lines,
// labels, values) are escaped, since host names and whois or location answers come
// from the network; markup a tool appends to `text` itself stays as it is.

// The page head: the encoding (UTF-8), title, the time of writing (`now`) and the program's version.
void ReportBegin(QString& text, const QString& title, const QDateTime& now = QDateTime::currentDateTime());

// A green heading between two rules.
void ReportSection(QString& text, const QString& heading);

// A paragraph.
void ReportLine(QString& text, const QString& line);

// A paragraph "label: value".
void ReportPair(QString& text, const QString& label, const QString& value);

// A paragraph "label: number", the number printed with `format` (a printf format for one
// 32-bit value, written by the program). With `highlight` a number other than 0 stands
// out: magenta below 10, red from 10 on.
void ReportCounter(QString& text, const QString& label, uint32_t number, bool highlight, const char* format = "%d");

// The same for a 64-bit counter of the kernel's, printed in full in decimal: such
// counters pass 2^31 on a busy machine, where a 32-bit "%d" would print them negative.
void ReportCounter64(QString& text, const QString& label, int64_t number, bool highlight);

// The end of the page.
void ReportEnd(QString& text);
