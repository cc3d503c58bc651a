#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text files as the Print Text dialog and `corvinet print` save and open them.

// The UTF-16LE code units of `text`, without a byte-order mark or a terminating zero.
QByteArray TextFileBytes(const QString& text);

// The text of a file's bytes. When the first two bytes, as one little-endian unit, are
// 255 or less, the file is UTF-16LE (a last odd byte is dropped). Otherwise valid UTF-8
// (a UTF-8 byte-order mark is skipped) is UTF-8, because that is how Linux writes text
// files; anything else is one character per byte (0 to 255), so no byte is ever lost.
QString TextFromFileBytes(const QByteArray& bytes);

// Writes TextFileBytes(text) to `path` under a temporary name and moves it into place, so
// a save that fails leaves the old file as it was. False when the file could not be made.
bool SaveTextFile(const QString& path, const QString& text);

// The text of the file at `path`; nothing when it cannot be read.
std::optional<QString> LoadTextFile(const QString& path);
