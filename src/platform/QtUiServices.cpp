/*
 * Maps the program's icon and button choices onto QMessageBox, shows a modal box over the active
 * window and turns the pressed button back into an Answer; the wait cursor and the beep go
 * straight to QApplication.
 */
#include "QtUiServices.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon ToQt(UiServices::Icon icon) {
    switch (icon) {
        case UiServices::Icon::Information:
            return QMessageBox::Information;
        case UiServices::Icon::Warning:
            return QMessageBox::Warning;
        case UiServices::Icon::Error:
            return QMessageBox::Critical;
        case UiServices::Icon::Question:
            return QMessageBox::Question;
        case UiServices::Icon::None:
            break;
    }
    // Icon::None, and any value outside the enum, shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(UiServices::Buttons buttons) {
    switch (buttons) {
        case UiServices::Buttons::Ok:
            return QMessageBox::Ok;
        case UiServices::Buttons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case UiServices::Buttons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case UiServices::Buttons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case UiServices::Buttons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enum; such a box gets a lone Ok.
    return QMessageBox::Ok;
}

}  // namespace

UiServices::Answer QtUiServices::MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    // exec() blocks in a nested event loop until the box closes and returns the pressed standard
    // button.
    QMessageBox box(ToQt(icon), title, text, ToQt(buttons), QApplication::activeWindow());
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Retry:
            return Answer::Retry;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            // Closing a box without a Cancel button counts as its only button.
            return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

// Qt keeps override cursors on a stack, so each SetWaitCursor(true) needs its own
// SetWaitCursor(false) before the normal cursor comes back.
void QtUiServices::SetWaitCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void QtUiServices::Beep() {
    QApplication::beep();
}
