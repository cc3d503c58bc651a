#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet share scan FIRST LAST [-w SECONDS] [--json]`: Scan File Server without the
// window. `args` are the words after "share".
int RunShareScanCommand(const QStringList& args, QTextStream& out, QTextStream& err);
