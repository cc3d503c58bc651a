#pragma once

#include <QString>

// The programs that come with corvinet: corvinet-window (the window) and corvinet-helper
// (route changes and socket resets). Installed, they live in ../libexec/corvinet from
// corvinet's bin/ folder; in a build tree or a portable copy, beside it. The path of an
// executable `name` in one of those places, or empty when there is none.
QString FindCompanionProgram(const QString& name);
