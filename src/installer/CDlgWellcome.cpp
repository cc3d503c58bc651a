/*
 * Builds the readme dialog: the banner, readme.txt from the folder as read-only text, and Next>
 * and Cancel, which accept and reject it.
 */
#include "CDlgWellcome.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "InstallerBanner.h"
#include "InstallerText.h"

CDlgWellcome::CDlgWellcome(const QString& folder, QWidget* parent) : QDialog(parent) {
    setWindowTitle(installer_text::kReadmeTitle);
    auto* layout = new QVBoxLayout(this);
    text_ = AddBannerAndText(*this, *layout, folder, "readme.txt");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* next = new QPushButton("Next>", this);
    // As the default button, Next> is what Enter presses.
    next->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The readme as shown, already decoded and cut to the size limit by ReadInstallerText.
QString CDlgWellcome::Text() const {
    return text_->toPlainText();
}
