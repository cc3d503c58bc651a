/*
 * Checks the status icons that ShareStatusIcon draws for every status and kind under a light and a
 * dark palette. Each icon is rendered to ARGB32 at 16 pixels, laid on the palette's Base colour
 * and scored with the relative-luminance contrast ratio. The tests also compare all icons
 * pairwise, and ask again after a theme switch to see that the returned icon follows the palette.
 */
#include "ShareIcons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The list's colours of a light and of a dark desktop theme.
QPalette LightPalette() {
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    return palette;
}

QPalette DarkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Window, QColor(45, 45, 45));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    return palette;
}

struct Row {
    ShareEntry::Status status;
    ShareEntry::Kind kind;
};

// Casting each number below kStatusCount to a Status relies on the statuses being numbered from 0
// without gaps; every status is paired with both kinds.
std::vector<Row> EveryRow() {
    std::vector<Row> rows;
    for (uint16_t s = 0; s < ShareEntry::kStatusCount; ++s) {
        for (ShareEntry::Kind kind : {ShareEntry::Kind::Folder, ShareEntry::Kind::Printer}) {
            rows.push_back({static_cast<ShareEntry::Status>(s), kind});
        }
    }
    return rows;
}

// Converting to ARGB32 makes pixelColor and image equality behave the same whatever format the
// pixmap came in.
QImage At(const QIcon& icon, qreal ratio) {
    return icon.pixmap(QSize(16, 16), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Gives relative luminance, from 0 for black to 1 for white. Each sRGB channel is linearised, by
// division below 0.03928 and by the 2.4 power curve above it, then weighted by 0.2126, 0.7152 and
// 0.0722.
double Luminance(QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The strongest contrast (1 to 21) that a pixel of `image`, laid on `background` as the
// list lays it, makes with that background.
double StrongestContrast(const QImage& image, QColor background) {
    // The icon is drawn over a filled background first, so half-transparent edge pixels count with
    // the colour they actually show. Black on white scores (1+0.05)/(0+0.05) = 21; white on the
    // dark Base (30,30,30), of luminance about 0.013, scores about 16.7. best starts at 1, the
    // score of a pixel equal to the background.
    QImage laid(image.size(), QImage::Format_ARGB32);
    laid.fill(background);
    QPainter(&laid).drawImage(0, 0, image);
    double best = 1;
    const double back = Luminance(background);
    for (int y = 0; y < laid.height(); ++y) {
        for (int x = 0; x < laid.width(); ++x) {
            const double lum = Luminance(laid.pixelColor(x, y));
            best = std::max(best, (std::max(lum, back) + 0.05) / (std::min(lum, back) + 0.05));
        }
    }
    return best;
}

// Returns true as soon as one pixel has any alpha, so an icon drawn fully transparent fails.
bool HasPaint(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(ShareIconsTest, EveryStatusAndKindIsDrawnSharpAndReadsOnItsBackground) {
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
        for (const Row& row : EveryRow()) {
            SCOPED_TRACE(testing::Message()
                         << "status " << row.status << ", kind " << static_cast<int>(row.kind)
                         << (palette.color(QPalette::Base).lightness() < 128 ? ", dark" : ", light"));
            const QIcon icon = ShareStatusIcon(row.status, row.kind, palette);
            ASSERT_FALSE(icon.isNull());
            const QImage plain = At(icon, 1);
            EXPECT_EQ(plain.size(), QSize(16, 16));
            EXPECT_TRUE(HasPaint(plain));
            // On a high-density screen the icon has twice the pixels, not a blown-up 16.
            const QPixmap dense = icon.pixmap(QSize(16, 16), 2);
            EXPECT_EQ(dense.size(), QSize(32, 32));
            EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(16, 16));
            // The outline stands out from the list's background (3:1 is what a glyph needs),
            // a dimmed one too.
            EXPECT_GE(StrongestContrast(plain, palette.color(QPalette::Base)), 3.0);
        }
    }
}

// Every pair of the collected images, from both themes together, is compared pixel by pixel, so no
// two statuses, kinds or themes may share an icon.
TEST(ShareIconsTest, EachRowLooksDifferentAndEachThemeHasItsOwn) {
    std::vector<QImage> seen;
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
        for (const Row& row : EveryRow()) {
            seen.push_back(At(ShareStatusIcon(row.status, row.kind, palette), 1));
        }
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        for (size_t j = i + 1; j < seen.size(); ++j) {
            EXPECT_NE(seen[i], seen[j]) << "icons " << i << " and " << j << " are the same";
        }
    }
}

TEST(ShareIconsTest, ThemeSwitchGetsTheNewThemesIcon) {
    // Asked first on a light, then on a dark background: the cache must not hand back the
    // light one.
    const QImage light = At(ShareStatusIcon(ShareEntry::StatusFailed, ShareEntry::Kind::Folder, LightPalette()), 1);
    const QImage dark = At(ShareStatusIcon(ShareEntry::StatusFailed, ShareEntry::Kind::Folder, DarkPalette()), 1);
    EXPECT_NE(light, dark);
    EXPECT_GE(StrongestContrast(dark, QColor(30, 30, 30)), 3.0);
    // Asking again with the light palette after the dark one gives back the first light image.
    EXPECT_EQ(At(ShareStatusIcon(ShareEntry::StatusFailed, ShareEntry::Kind::Folder, LightPalette()), 1), light);
}

}  // namespace
