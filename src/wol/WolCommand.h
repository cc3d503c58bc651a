#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet wol [--json]` lists the Wake on LAN list; `corvinet wol NAME|MAC...` wakes
// those entries; `corvinet wol --mac MAC --host HOST [--mask MASK] [--port N]` wakes one
// computer without touching the list. --retry and --delay override the page's settings.
// Exit 0 when at least one packet was sent.
int RunWolCommand(const QStringList& args, QTextStream& out, QTextStream& err);
