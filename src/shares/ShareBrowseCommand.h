#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet share browse [PATH] [--json]`: the rows Browse Shares shows for PATH, the
// known servers without it. `args` are the words after "share".
int RunShareBrowseCommand(const QStringList& args, QTextStream& out, QTextStream& err);
