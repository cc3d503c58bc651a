#pragma once

#include <QString>

// Puts a text on the clipboard as plain text. False when there is nothing to copy or no
// clipboard to put it on (the caller says so to the user).
bool CopyTextToClipboard(const QString& text);
