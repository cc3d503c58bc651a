#include "DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "PlatformInfo.h"

DialogPlacement DialogPlacement::For(const PlatformInfo& platform, const QRect& workArea, const QSize& designed) {
    qint64 area = qint64(workArea.width()) * workArea.height();
    if (platform.canSizeFullScreen && (IsHandheldShell(platform.code) || area <= PlatformInfo::kSmallScreenArea)) {
        return {true, workArea};
    }
    QRect geometry(QPoint(0, 0), designed.boundedTo(workArea.size()));
    geometry.moveCenter(workArea.center());
    return {false, geometry};
}

bool InitPageDialog(QWidget* window, const QSize& designed) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(designed);
        return false;
    }
    DialogPlacement placement = DialogPlacement::For(PlatformInfo::Current(), screen->availableGeometry(), designed);
    window->setGeometry(placement.geometry);
    // A handheld shell's "full screen" dialog leaves the shell's own bars in view: the
    // work area, which is what a maximised window gets.
    window->setWindowState(placement.fillWorkArea ? Qt::WindowMaximized : Qt::WindowNoState);
    return placement.fillWorkArea;
}
