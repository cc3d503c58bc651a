/*
 * Shows the licence with accept and decline choices, then, on Install, swaps the text for a
 * waiting label and busy bar and polls the link. EndOnFinalState runs once from Install and then
 * on each timer tick, and turns the first final Connection into the Result that closes the dialog.
 * Waiting() reports the running timer, so reject offers the manual way only when the user cancels
 * during the wait.
 */
#include "CDlgLicense.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "InstallerBanner.h"
#include "InstallerOffers.h"
#include "InstallerText.h"

CDlgLicense::CDlgLicense(const QString& folder, DeviceLink& link, int tickMs, QWidget* parent)
    : QDialog(parent), folder_(folder), link_(link) {
    setWindowTitle(installer_text::kLicenseTitle);
    auto* layout = new QVBoxLayout(this);
    text_ = AddBannerAndText(*this, *layout, folder, "License.txt");
    // Shown in the licence text's place while waiting; an endless bar is the animation.
    waiting_ = new QLabel(installer_text::kWaiting, this);
    waiting_->setWordWrap(true);
    animation_ = new QProgressBar(this);
    animation_->setRange(0, 0);
    animation_->setTextVisible(false);
    waiting_->hide();
    animation_->hide();
    layout->addWidget(animation_);
    layout->addWidget(waiting_, 1);

    accept_ = new QRadioButton(installer_text::kAccept, this);
    decline_ = new QRadioButton(installer_text::kDecline, this);
    // Declined by default; the toggled connection below keeps Install enabled exactly while Accept
    // is checked.
    decline_->setChecked(true);
    layout->addWidget(accept_);
    layout->addWidget(decline_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* back = new QPushButton("<Back", this);
    install_ = new QPushButton("Install", this);
    install_->setDefault(true);
    install_->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addWidget(back);
    buttons->addWidget(install_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(accept_, &QRadioButton::toggled, install_, &QPushButton::setEnabled);
    // Back closes with 2, which RunInstaller answers by showing the readme again.
    connect(back, &QPushButton::clicked, this, [this] { done(Back); });
    connect(install_, &QPushButton::clicked, this, &CDlgLicense::Install);
    connect(cancel, &QPushButton::clicked, this, &CDlgLicense::reject);
    timer_.setInterval(tickMs);
    connect(&timer_, &QTimer::timeout, this, &CDlgLicense::EndOnFinalState);
}

bool CDlgLicense::EndOnFinalState() {
    // Waiting is the only state that keeps the dialog open; any other state stays once reached, so
    // the timer can stop for good.
    switch (link_.State()) {
        case Connection::Waiting:
            return false;
        case Connection::Connected:
            done(Connected);
            break;
        case Connection::UnknownHostKey:
            done(FirstContact);
            break;
        case Connection::Failed:
            done(ConnectionFailed);
            break;
        case Connection::Abandoned:
            done(WaitAbandoned);
            break;
    }
    timer_.stop();
    return true;
}

void CDlgLicense::Install() {
    // A state that is already final closes the dialog at once, without showing the wait.
    if (EndOnFinalState()) {
        return;
    }
    install_->setEnabled(false);
    accept_->setEnabled(false);
    decline_->setEnabled(false);
    text_->hide();
    waiting_->show();
    animation_->show();
    setWindowTitle(installer_text::kInstallingTitle);
    timer_.start();
}

void CDlgLicense::reject() {
    // The timer stops before the message box, so no tick can close the dialog with a connection
    // Result while the offer is shown; the dialog then ends as Cancelled.
    if (Waiting()) {
        timer_.stop();
        OfferManualInstallationAfterCancel(folder_);
    }
    done(Cancelled);
}
