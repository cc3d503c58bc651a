#include "TextOut.h"

#include <QClipboard>
#include <QGuiApplication>

bool CopyTextToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || clipboard == nullptr) {
        return false;
    }
    clipboard->setText(text);
    return true;
}
