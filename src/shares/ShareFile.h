#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "Error.h"

// The bytes of the share list's files ("map.txt", "Server.txt"): UTF-8 text, one record a
// line, each field ended by "|".
namespace ShareFile {

// The lines of a file's bytes, without their line ends ("\n", or "\r\n" from an editor),
// empty lines left out. A line that is not valid UTF-8 comes as nothing: decoded, its bad
// bytes would turn into U+FFFD and the next save would write that instead of the name.
std::vector<std::optional<QString>> Lines(const QByteArray& bytes);

// True when `text` can be a field of a line: no "|" and no line break, which would
// split the record when the file is read back.
bool IsFieldText(const QString& text);

// The bytes of the file at `path`; nothing when it is missing or cannot be read.
std::optional<QByteArray> Read(const QString& path);

// Writes `bytes` to a new file beside `path` and moves it over `path` in one step, so the
// old file stays whole when anything fails; the system's error then.
Error Save(const QString& path, const QByteArray& bytes);

}  // namespace ShareFile
