/*
 * Qt dialogs behind the installer's prompts: a form for the device's host, user and SSH port, a
 * password box, and the host-key trust question. Each returns an empty optional, or false, when
 * the user cancels or answers No.
 */
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "InstallerPrompts.h"
#include "InstallerText.h"

std::optional<DeviceAddress> QtInstallerPrompts::AskDeviceAddress(const DeviceAddress& last) {
    QDialog dialog;
    dialog.setWindowTitle(installer_text::kTitle);
    auto* layout = new QFormLayout(&dialog);
    auto* host = new QLineEdit(last.host, &dialog);
    auto* user = new QLineEdit(last.user, &dialog);
    auto* port = new QSpinBox(&dialog);
    // QSpinBox clamps a saved port outside 1 to 65535 into that range when the value is set.
    port->setRange(1, 65535);
    port->setValue(last.port);
    layout->addRow("Device host name or address:", host);
    layout->addRow("User on the device:", user);
    layout->addRow("SSH port:", port);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    // The address is read afresh from the fields on every call, with host and user trimmed, so the
    // Ok check and the returned value always agree.
    const auto address = [&] { return DeviceAddress{host->text().trimmed(), user->text().trimmed(), port->value()}; };
    const auto enableOk = [&] { buttons->button(QDialogButtonBox::Ok)->setEnabled(address().IsValid()); };
    // Only text edits re-check Ok; a change of the port alone does not.
    QObject::connect(host, &QLineEdit::textChanged, &dialog, enableOk);
    QObject::connect(user, &QLineEdit::textChanged, &dialog, enableOk);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Sets Ok for the values the form opens with, before any edit.
    enableOk();
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return address();
}

std::optional<QString> QtInstallerPrompts::AskPassword(const DeviceAddress& address) {
    bool ok = false;
    const QString password = QInputDialog::getText(
        nullptr, installer_text::kTitle,
        QString("Password of %1 on %2 (for installing with sudo):").arg(address.user, address.host),
        QLineEdit::Password, {}, &ok);
    // ok is false only on Cancel; an empty password confirmed with Ok is still returned.
    if (!ok) {
        return std::nullopt;
    }
    return password;
}

bool QtInstallerPrompts::TrustHostKeys(const DeviceAddress& address, const QString& fingerprints) {
    QMessageBox box(QMessageBox::Warning, installer_text::kTitle,
                    installer_text::TrustHostKeysQuestion(address, fingerprints), QMessageBox::Yes | QMessageBox::No);
    // Trust is never the answer a stray Enter gives.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
