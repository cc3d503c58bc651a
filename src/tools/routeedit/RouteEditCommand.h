#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet route [--json] [--report FILE]`, `corvinet route add|change DEST MASK
// GATEWAY [-i INDEX] [-m METRIC]`, `corvinet route remove DEST`: the Route Edit page's
// list and operations, with its checks and messages, through the platform's IP helper.
int RunRouteEditCommand(const QStringList& args, QTextStream& out, QTextStream& err);
