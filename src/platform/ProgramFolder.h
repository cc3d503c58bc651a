#pragma once

#include <QString>

// The folder that holds settings, lists, reports and the registry store:
// $CORVINET_HOME when set; else the executable's folder when it is a portable copy (a
// file named "portable" or an existing "Corvinet.ini" there); else
// $XDG_DATA_HOME/corvinet (~/.local/share/corvinet). A writable executable folder alone
// is no reason: `sudo corvinet` from /usr/local/bin must not write into bin/.
// The folder is created when missing. No trailing slash.
QString ProgramFolder();

// ProgramFolder() for an executable in `executableFolder`.
QString ProgramFolderOf(const QString& executableFolder);

// ProgramFolder() + "/" + name.
QString ProgramFile(const QString& name);
