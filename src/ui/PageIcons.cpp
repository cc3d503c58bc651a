/*
 * Paints each command's icon with QPainter on a 16-unit grid, then renders it into 16, 32 and 48
 * pixel pixmaps bundled in one QIcon. PageIcon maps a command to its drawing function. Where a
 * freedesktop theme name fits the command, the desktop theme's icon wins and the drawing serves as
 * fallback. AppIcon, AppIconPixmap and ProductBanner reuse the application drawing; the banner
 * places it beside the program title on a gradient.
 */
#include "PageIcons.h"

#include <QLinearGradient>
#include <QPainter>

#include "CommandId.h"
#include "PageMessage.h"

namespace {

using DrawFn = void (*)(QPainter& p);

// The outline colour shared by several drawings.
const QColor kOutline(60, 60, 70);

void DrawShareFolder(QPainter& p) {
    p.setPen(QPen(QColor(150, 110, 30), 1));
    p.setBrush(QColor(236, 190, 80));
    // Pens of width 1 sit on half-unit coordinates so that, at 16 pixels, strokes cover whole
    // pixels: a line at 1.5 spans pixels 1 to 2.
    p.drawRect(QRectF(1.5, 3.5, 6, 3));
    p.drawRect(QRectF(1.5, 5.5, 13, 7));
    p.setPen(QPen(QColor(30, 90, 190), 1.5));
    p.drawLine(QPointF(8, 12.5), QPointF(8, 15));
    p.drawLine(QPointF(3, 15), QPointF(13, 15));
}

void DrawIpConfig(QPainter& p) {
    p.setPen(QPen(QColor(20, 90, 40), 1));
    p.setBrush(QColor(60, 160, 80));
    p.drawRect(QRectF(1.5, 3.5, 13, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 180, 60));
    for (int x = 3; x <= 13; x += 2) {
        p.drawRect(QRectF(x, 12, 1, 2));
    }
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(3.5, 5.5, 4, 4));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(10, 5, 4, 5));
}

void DrawScanIp(QPainter& p) {
    p.setPen(QPen(QColor(120, 80, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(QColor(170, 210, 250));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
}

void DrawPing(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 60));
    p.drawEllipse(QPointF(3.5, 8), 2.5, 2.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 90, 190), 1.5, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree: each arc starts at -50 degrees and spans 100, opening
    // to the right of the dot.
    p.drawArc(QRectF(2, 3, 9, 10), -50 * 16, 100 * 16);
    p.drawArc(QRectF(1, 0.5, 14, 15), -50 * 16, 100 * 16);
}

void DrawTraceRoute(QPainter& p) {
    const QPointF hops[] = {{2, 13.5}, {6, 5}, {10, 11}, {14, 2.5}};
    p.setPen(QPen(QColor(30, 60, 140), 1.5));
    // The lines are drawn first, so the hop dots paint over the joints.
    p.drawPolyline(hops, 4);
    p.setPen(QPen(QColor(150, 70, 0), 1));
    p.setBrush(QColor(250, 150, 40));
    for (const QPointF& hop : hops) {
        p.drawEllipse(hop, 1.8, 1.8);
    }
}

void DrawRouteEdit(QPainter& p) {
    p.setPen(QPen(QColor(110, 80, 50), 1.5));
    p.drawLine(QPointF(7.5, 2), QPointF(7.5, 15.5));
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(70, 170, 90));
    p.drawPolygon(QPolygonF({{2.5, 2.5}, {11.5, 2.5}, {14, 4.5}, {11.5, 6.5}, {2.5, 6.5}}));
    p.setBrush(QColor(70, 120, 210));
    p.drawPolygon(QPolygonF({{13.5, 8.5}, {4.5, 8.5}, {2, 10.5}, {4.5, 12.5}, {13.5, 12.5}}));
}

void DrawPortMonitor(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    const QColor states[] = {QColor(40, 160, 60), QColor(40, 160, 60), QColor(210, 50, 40)};
    for (int row = 0; row < 3; ++row) {
        // The three rows sit at y 4.5, 8 and 11.5.
        double y = 4.5 + row * 3.5;
        p.setPen(Qt::NoPen);
        p.setBrush(states[row]);
        p.drawEllipse(QPointF(4.5, y), 1.3, 1.3);
        p.setPen(QPen(QColor(120, 120, 130), 1));
        p.drawLine(QPointF(7, y), QPointF(12.5, y));
    }
}

void DrawWakeOnLan(QPainter& p) {
    p.setPen(QPen(QColor(30, 140, 60), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc runs from 120 degrees through 300 degrees to 60, leaving a 60-degree gap centred on
    // the top that the vertical line passes through.
    p.drawArc(QRectF(2.5, 3.5, 11, 11), 120 * 16, 300 * 16);
    p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
}

void DrawCopyText(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(235, 235, 240));
    p.drawRect(QRectF(1.5, 1.5, 8, 10));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 4.5, 8, 10));
    p.setPen(QPen(QColor(120, 120, 130), 1));
    // Draws lines at y 7.5, 9.5, 11.5 and 13.5.
    for (double y = 7.5; y < 14; y += 2) {
        p.drawLine(QPointF(8, y), QPointF(13, y));
    }
}

void DrawExit(QPainter& p) {
    p.setPen(QPen(QColor(140, 20, 20), 1));
    p.setBrush(QColor(215, 45, 40));
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

void DrawApp(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 40, 80));
    p.drawEllipse(QPointF(8, 8), 7.5, 7.5);
    const QPointF nodes[] = {{8, 3.5}, {4, 11}, {12, 11}};
    p.setPen(QPen(QColor(120, 200, 230), 1.2));
    p.drawLine(nodes[0], nodes[1]);
    p.drawLine(nodes[1], nodes[2]);
    p.drawLine(nodes[2], nodes[0]);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const QPointF& node : nodes) {
        p.drawEllipse(node, 1.8, 1.8);
    }
}

// Unknown commands get null here and, having no theme name either, end up with a null QIcon.
DrawFn DrawingFor(uint32_t command) {
    switch (command) {
        case kCmdShareFolder:
            return DrawShareFolder;
        case kCmdIpConfig:
            return DrawIpConfig;
        case kCmdScanIp:
            return DrawScanIp;
        case kCmdPing:
            return DrawPing;
        case kCmdTraceRoute:
            return DrawTraceRoute;
        case kCmdRouteEdit:
            return DrawRouteEdit;
        case kCmdPortMonitor:
            return DrawPortMonitor;
        case kCmdWakeOnLan:
            return DrawWakeOnLan;
        case kCmdCopyText:
            return DrawCopyText;
        case kCmdExit:
            return DrawExit;
        default:
            return nullptr;
    }
}

// The drawings are made on a 16-unit grid; larger sizes serve high-density screens.
QPixmap Render(DrawFn draw, int size) {
    QPixmap pixmap(size, size);
    // Filled with transparent first, because a new QPixmap's contents are undefined.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // E.g. size 32 scales by 2, so the rectangle at (1.5, 3.5) of 6 by 3 units covers pixels (3,
    // 7) to (15, 13).
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    return pixmap;
}

QIcon IconFrom(DrawFn draw) {
    QIcon icon;
    // Each size reruns the drawing at its own scale rather than resizing a bitmap, so the larger
    // sizes stay sharp.
    for (int size : {16, 32, 48}) {
        // QIcon picks the pixmap nearest to the size it is asked for.
        icon.addPixmap(Render(draw, size));
    }
    return icon;
}

// The freedesktop icon names that fit a command; the desktop theme's icon looks at home
// in light and dark themes alike. Commands with no fitting name keep their drawing.
const char* ThemeNameFor(uint32_t command) {
    // The trace-route and route-edit commands have no name here, so they always show their
    // drawing.
    switch (command) {
        case kCmdShareFolder:
            return "folder-remote";
        case kCmdIpConfig:
            return "network-wired";
        case kCmdScanIp:
            return "system-search";
        case kCmdPing:
            return "network-transmit-receive";
        case kCmdPortMonitor:
            return "utilities-system-monitor";
        case kCmdWakeOnLan:
            return "system-shutdown";
        case kCmdCopyText:
            return "edit-copy";
        case kCmdExit:
            return "application-exit";
        default:
            return nullptr;
    }
}

}  // namespace

QIcon PageIcon(uint32_t command) {
    DrawFn draw = DrawingFor(command);
    QIcon drawn = draw ? IconFrom(draw) : QIcon();
    const char* themeName = ThemeNameFor(command);
    // QIcon::fromTheme returns the drawing when the current theme lacks the name.
    return themeName ? QIcon::fromTheme(QString::fromLatin1(themeName), drawn) : drawn;
}

QIcon AppIcon() {
    return IconFrom(DrawApp);
}

// Unlike AppIcon, this returns a single pixmap of exactly `size` pixels.
QPixmap AppIconPixmap(int size) {
    return Render(DrawApp, size);
}

QPixmap ProductBanner(int width) {
    const int height = 48;
    QPixmap banner(width, height);
    // The gradient covers every pixel, so no transparent fill is needed.
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(25, 40, 80));
    gradient.setColorAt(1, QColor(40, 120, 140));
    p.fillRect(banner.rect(), gradient);
    // The 32-pixel icon placed at y 8 leaves 8 pixels above and below it in the 48-pixel banner.
    p.drawPixmap(8, 8, Render(DrawApp, 32));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text starts 8 pixels right of the icon and stops 4 pixels short of the right edge.
    p.drawText(QRect(48, 0, width - 52, height), Qt::AlignVCenter | Qt::AlignLeft, kProgramTitle);
    return banner;
}
