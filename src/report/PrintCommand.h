#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet print PRINTER [FILE]`: prints a text file (standard input without FILE, or
// with "-") as raw text to a printer share, as the Print Text dialog does; the file is
// read as the dialog's Open reads it.
int RunPrintCommand(const QStringList& args, QTextStream& out, QTextStream& err);
