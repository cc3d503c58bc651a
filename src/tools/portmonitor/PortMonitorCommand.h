#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet ports [--tcp] [--udp] [--json] [--watch SECONDS] [--report FILE]` and
// `corvinet ports --disconnect REMOTE_ADDR LOCAL_PORT`: the Port Monitor page without a
// window, through the platform's SocketTable.
int RunPortMonitorCommand(const QStringList& args, QTextStream& out, QTextStream& err);
