#pragma once

#include <QString>

#include "PrinterShare.h"

// Prints `text` as raw text to the printer share `printer` through the platform's
// PrinterShare. The job's bytes are the text in UTF-8: a raw plain-text printer takes
// 8-bit text, and UTF-16 would put a zero byte between every two characters on paper.
PrinterShare::Result PrintText(const QString& printer, const QString& text);
// The same through `share`; `reason` gets why the job failed where the share can tell.
PrinterShare::Result PrintText(PrinterShare& share, const QString& printer, const QString& text, QString& reason);

// What the user is told when the printer cannot be opened.
inline constexpr char kCannotOpenPrinter[] = "Can not open the printer!";
// What the user is told when the job was opened but not every byte reached the printer.
inline constexpr char kJobNotCompleted[] =
    "The print job was not completed: the printer share did not take the whole job.";
