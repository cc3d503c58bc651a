#pragma once

#include <QString>

// The folder that holds settings, lists, reports and the registry store:
// $CORVINET_HOME when set; else the executable's folder when it is writable (a
// portable copy); else $XDG_DATA_HOME/corvinet (~/.local/share/corvinet).
// The folder is created when missing. No trailing slash.
QString ProgramFolder();

// ProgramFolder() + "/" + name.
QString ProgramFile(const QString& name);
