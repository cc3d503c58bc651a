#pragma once

#include <QStringList>
#include <QTextStream>

// `corvinet settings dump FILE` and `corvinet settings set FILE SECTION KEY int|string
// VALUE`. Works on the named file through a store of its own, never the program's.
int RunSettingsCommand(const QStringList& args, QTextStream& out, QTextStream& err);
