#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet trace HOST [-h MAXHOPS] [-w SECONDS] [--no-names] [--whois] [--location]
// [--report FILE] [--json]`: a trace with the page's four workers, one tab-separated row
// per hop as its annotations are in. Exit status 0 when the destination answered, 1 when
// not, 2 for a usage error.
int RunTraceCommand(const QStringList& args, QTextStream& out, QTextStream& err);
