#include "ShareIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <map>
#include <tuple>

namespace {

// The colours of one palette. The outline is the palette's own text colour, so it reads on
// its background; the status colours are a darker shade on a light background and a
// lighter one on a dark background, each at least 4:1 against a white or a near-black one.
struct Colours {
    QColor outline;
    QColor background;  // behind the list's rows: the halo that lifts a mark off the glyph
    QColor folder;
    QColor printer;
    QColor paper;
    QColor connected;
    QColor failed;
    QColor changed;
    QColor unreachable;
};

bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() < 128;
}

Colours ColoursFor(const QPalette& palette) {
    const bool dark = IsDark(palette);
    Colours c;
    c.outline = palette.color(QPalette::Text);
    c.background = palette.color(QPalette::Base);
    c.folder = dark ? QColor(214, 168, 60) : QColor(240, 196, 90);
    c.printer = dark ? QColor(120, 124, 134) : QColor(196, 198, 206);
    c.paper = QColor(250, 250, 250);
    c.connected = dark ? QColor(90, 210, 110) : QColor(20, 130, 45);
    c.failed = dark ? QColor(255, 100, 100) : QColor(200, 25, 25);
    c.changed = dark ? QColor(255, 196, 60) : QColor(176, 108, 0);
    c.unreachable = dark ? QColor(255, 146, 56) : QColor(204, 82, 0);
    return c;
}

// The drawings use a 16-unit grid; a mark sits in the bottom right corner over the glyph.

void DrawFolder(QPainter& p, const Colours& c) {
    p.setPen(QPen(c.outline, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.folder);
    QPainterPath path;
    path.moveTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
}

void DrawPrinter(QPainter& p, const Colours& c) {
    p.setPen(QPen(c.outline, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.paper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));  // the paper fed in
    p.setBrush(c.printer);
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1, 1);
    p.setBrush(c.paper);
    p.drawRect(QRectF(4.5, 9.5, 7, 5));  // the printed sheet
}

// A filled disc in the background colour around each mark keeps it apart from the glyph.
void DrawHalo(QPainter& p, const Colours& c, QPointF centre, qreal radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.background);
    p.drawEllipse(centre, radius, radius);
}

void DrawConnected(QPainter& p, const Colours& c) {
    DrawHalo(p, c, {12, 12}, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(c.connected);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void DrawFailed(QPainter& p, const Colours& c) {
    DrawHalo(p, c, {12, 12}, 4);
    p.setPen(QPen(c.failed, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.8, 9.8), QPointF(14.2, 14.2));
    p.drawLine(QPointF(14.2, 9.8), QPointF(9.8, 14.2));
}

void DrawChanged(QPainter& p, const Colours& c) {
    DrawHalo(p, c, {12, 12}, 4.2);
    // A pencil laid from the top right to its point at the bottom left.
    p.setPen(QPen(c.changed, 2.4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(15, 9), QPointF(11, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(c.outline);
    p.drawPolygon(QPolygonF({{10.2, 12.2}, {11.8, 13.8}, {9, 15}}));
}

void DrawUnreachable(QPainter& p, const Colours& c) {
    const QPolygonF sign({{12, 7.6}, {16, 15}, {8, 15}});
    p.setPen(QPen(c.background, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.background);
    p.drawPolygon(sign);
    p.setPen(QPen(c.unreachable, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.unreachable);
    p.drawPolygon(sign);
    // The "!" in the background colour reads on the sign in both palettes.
    p.setPen(QPen(c.background, 1.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(12, 10), QPointF(12, 12.6));
    p.drawPoint(QPointF(12, 13.8));
}

QPixmap Render(ShareEntry::Status status, ShareEntry::Kind kind, const Colours& colours, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    // A disconnected share is the glyph alone, faded, as the desktop shows what is off.
    if (status == ShareEntry::StatusDisconnected) {
        p.setOpacity(0.5);
    }
    if (kind == ShareEntry::Kind::Printer) {
        DrawPrinter(p, colours);
    } else {
        DrawFolder(p, colours);
    }
    p.setOpacity(1);
    switch (status) {
        case ShareEntry::StatusNew:
        case ShareEntry::StatusDisconnected:
            break;
        case ShareEntry::StatusConnected:
            DrawConnected(p, colours);
            break;
        case ShareEntry::StatusFailed:
            DrawFailed(p, colours);
            break;
        case ShareEntry::StatusChanged:
            DrawChanged(p, colours);
            break;
        case ShareEntry::StatusUnreachable:
            DrawUnreachable(p, colours);
            break;
    }
    return pixmap;
}

}  // namespace

QIcon ShareStatusIcon(ShareEntry::Status status, ShareEntry::Kind kind, const QPalette& palette) {
    // The list asks for a row's icon on every repaint; a drawing costs three pixmaps. The
    // key holds the colours the drawing takes from the palette, so a theme switch gets
    // new icons rather than old ones for the other background.
    using Key = std::tuple<int, int, QRgb, QRgb>;
    static std::map<Key, QIcon> cache;
    const Colours colours = ColoursFor(palette);
    const Key key{status, static_cast<int>(kind), colours.outline.rgba(), colours.background.rgba()};
    if (auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    QIcon icon;
    for (int size : {16, 32, 48}) {
        icon.addPixmap(Render(status, kind, colours, size));
    }
    cache.emplace(key, icon);
    return icon;
}
