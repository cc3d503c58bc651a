#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet share watch`: automatic mode without the window. It keeps the share list in
// step with the servers as the window's automatic mode does and prints a line for each
// status change until SIGINT or SIGTERM. `args` are the words after "share".
int RunShareWatchCommand(const QStringList& args, QTextStream& out, QTextStream& err);
