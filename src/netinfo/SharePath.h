#pragma once

#include <QString>

// UNC path pieces of share names ("\\\\server\\share").

// True for "\\\\server" or "\\\\server\\": two backslashes, then no further backslash
// except one at the very end.
bool IsServerPath(const QString& text);

// "\\\\server" of "\\\\server\\share\\..." (the server part at most 256 characters).
QString ServerOfPath(const QString& text);

// The last name of the path, one trailing backslash ignored; empty for texts shorter
// than 4 characters or without a backslash after the first two characters.
QString LastComponent(const QString& text);
