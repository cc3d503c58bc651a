#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "Error.h"

// Writes `bytes` to `path` under a temporary name beside it and renames that over `path`
// only when every byte reached the disk: a save that fails leaves the old file as it was
// and no stray file behind. No error, or the system's reason.
Error SaveFile(const QString& path, const QByteArray& bytes);
// The same with the bytes made by `make` once the temporary file exists, so that nothing
// is built for a file that cannot be made.
Error SaveFile(const QString& path, const std::function<QByteArray()>& make);
