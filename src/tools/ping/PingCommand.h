#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet ping HOST [-n COUNT | -t] [-l SIZE] [-w SECONDS] [--no-resolve]`: the Ping
// page without a window. Prints the result boxes (unless --no-resolve), the page's
// output lines and the counter labels; through the platform's IcmpEcho and
// ArpResolver (the Linux ones when none is installed). Ctrl-C ends a run.
int RunPingCommand(const QStringList& args, QTextStream& out, QTextStream& err);
