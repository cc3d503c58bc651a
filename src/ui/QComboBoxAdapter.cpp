#include "QComboBoxAdapter.h"

#include <QComboBox>

int QComboBoxAdapter::FindExact(const QString& text) const {
    // Qt's exact match is case-sensitive; the history lists treat "Host" and "host" as one.
    for (int i = 0; i < box_.count(); ++i) {
        if (box_.itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void QComboBoxAdapter::Add(const QString& text) {
    // History boxes are sorted alphabetically, so the stored lists come out sorted too;
    // QComboBox has no sorted mode of its own.
    int at = 0;
    while (at < box_.count() && box_.itemText(at).compare(text, Qt::CaseInsensitive) <= 0) {
        ++at;
    }
    box_.insertItem(at, text);
}

void QComboBoxAdapter::Select(int index) {
    box_.setCurrentIndex(index);
}

int QComboBoxAdapter::Count() const {
    return box_.count();
}

QString QComboBoxAdapter::ItemText(int index) const {
    return box_.itemText(index);
}

QString QComboBoxAdapter::CurrentText() const {
    return box_.currentText();
}

void QComboBoxAdapter::Clear() {
    box_.clear();
}
