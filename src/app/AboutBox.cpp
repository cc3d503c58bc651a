/*
 * Builds the About dialog: a banner, the product line and the version stacked in a client widget
 * inside a viewport that a DialogScroller takes over, with OK centred below. The viewport gets all
 * spare height, so the button row stays at the bottom; InitPageDialog then sizes and places the
 * dialog from kDesignedSize.
 */
#include "AboutBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "DialogScroller.h"
#include "PageIcons.h"

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Tarn Corvinet");
    auto* viewport = new QWidget(this);
    auto* client = new QWidget(viewport);
    // The client is a child of the viewport with no layout between them; only the scroller is
    // given both.
    new DialogScroller(viewport, client);

    auto* banner = new QLabel(client);
    banner->setPixmap(ProductBanner(220));
    banner->setAlignment(Qt::AlignCenter);
    auto* product = new QLabel("Tarn Corvinet for Windows Mobile", client);
    product->setAlignment(Qt::AlignCenter);
    product->setWordWrap(true);
    auto* version = new QLabel("Version 4.0 Build 4022", client);
    version->setAlignment(Qt::AlignCenter);

    auto* content = new QVBoxLayout(client);
    content->addWidget(banner);
    content->addSpacing(12);
    content->addWidget(product);
    content->addWidget(version);
    // Extra height goes below the version, keeping the text under the banner.
    content->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(viewport, 1);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
    InitPageDialog(this, kDesignedSize);
}
