#pragma once

#include <QIcon>
#include <QPalette>

#include "ShareEntry.h"

// The icon of a share list row: a folder or printer drawn for the palette's background,
// with a mark for the status (none while new, a green dot while connected, the glyph dimmed
// while disconnected, a red cross after a failed connect, an amber pencil once a name was
// edited, an orange warning sign while the server is away). Drawn at 16, 32 and 48 pixels,
// so it stays sharp on high-density screens; made once per status, kind and palette
// colours. User-interface thread only.
QIcon ShareStatusIcon(ShareEntry::Status status, ShareEntry::Kind kind, const QPalette& palette);
