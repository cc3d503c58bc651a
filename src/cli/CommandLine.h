#pragma once

#include <QStringList>
#include <QTextStream>

// Runs `corvinet <command> ...` without a window. `args` excludes the program name.
int RunCommandLine(const QStringList& args, QTextStream& out, QTextStream& err);
