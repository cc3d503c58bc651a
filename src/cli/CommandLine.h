#pragma once

#include <QStringList>
#include <QTextStream>

// Exit codes of every command: 0 done, 1 the work failed (a file unreadable, a host
// unreachable), 2 the command line itself was wrong.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Runs `corvinet <command> ...` without a window. `args` excludes the program name.
int RunCommandLine(const QStringList& args, QTextStream& out, QTextStream& err);
