#pragma once

#include <QRect>
#include <QSize>

struct PlatformInfo;
class QWidget;

// Where a page window goes on the screen: filling the work area on a handheld shell or a
// small screen, else at its designed size centred in the work area.
struct DialogPlacement {
    bool fillWorkArea = false;
    QRect geometry;

    static DialogPlacement For(const PlatformInfo& platform, const QRect& workArea, const QSize& designed);
};

// Places `window` (a top-level widget, not yet shown) for the running platform. True
// when it fills the work area.
bool InitPageDialog(QWidget* window, const QSize& designed);
