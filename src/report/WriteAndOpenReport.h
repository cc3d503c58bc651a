#pragma once

#include <QString>
#include <functional>

// Appends the whole page to the text it is given: ReportBegin, the tool's sections,
// ReportEnd (Report.h).
using ReportBuilder = std::function<void(QString& text)>;

// Writes a tool's report as `fileName` in the program folder and opens it in the
// desktop's browser. With the blank page on, a blank page ("empty.html") is opened
// first, so the browser comes up while the report is built. The page is written as
// UTF-8 without a byte-order mark. When the file cannot be written the system's error
// text is shown and nothing but the blank page has been opened; false then. Runs on the
// user-interface thread, with the wait cursor shown.
bool WriteAndOpenReport(const QString& fileName, const ReportBuilder& builder);

// Whether reports open the blank page first. A handheld's browser shows one page at a
// time and needs it; on a desktop it leaves a stray blank tab for every report and holds
// the window for a moment, so it is off until start-up turns it on for a handheld shell.
void SetBlankPageFirst(bool on);
