/*
 * Builds the shared top of the readme and licence dialogs: the app icon, the product banner for a
 * width of 480, then the named file's text, read-only with its scroll bar always shown.
 */
#include "InstallerBanner.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "InstallerFiles.h"
#include "PageIcons.h"

namespace {
constexpr int kBannerWidth = 480;
constexpr int kGapBelowPicture = 8;
}  // namespace

QPlainTextEdit* AddBannerAndText(QWidget& dialog, QVBoxLayout& layout, const QString& folder, const QString& name) {
    dialog.setWindowIcon(AppIcon());
    auto* picture = new QLabel(&dialog);
    picture->setPixmap(ProductBanner(kBannerWidth));
    layout.addWidget(picture);
    layout.addSpacing(kGapBelowPicture);
    auto* text = new QPlainTextEdit(ReadInstallerText(folder, name), &dialog);
    text->setReadOnly(true);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stretch factor 1 gives the text all spare height; the caller keeps the returned editor to
    // hide or read it.
    layout.addWidget(text, 1);
    return text;
}
