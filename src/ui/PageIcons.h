#pragma once

#include <QIcon>
#include <QPixmap>
#include <cstdint>

// The program's images, drawn at run time: one 16x16 icon per page-table command (the
// bar buttons), the application icon and the About box's banner.
QIcon PageIcon(uint32_t command);
QIcon AppIcon();
// The program's icon drawn at `size` pixels square (the installed icon files).
QPixmap AppIconPixmap(int size);
QPixmap ProductBanner(int width);
