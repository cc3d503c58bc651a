/*
 * A fake combo box for tests: a list kept in case-insensitive alphabetical order, a selected index
 * and the text shown as typed. FindExact matches ignoring case. Add inserts without rejecting
 * duplicates and moves the selection along with its item, and Select copies the chosen item into
 * the typed text.
 */
#pragma once

#include <QStringList>

#include "HistoryComboBox.h"

// A sorted combo box, as the pages use: case-insensitive exact match, alphabetical items.
class FakeHistoryComboBox : public HistoryComboBox {
  public:
    int FindExact(const QString& text) const override {
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].compare(text, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return -1;
    }
    void Add(const QString& text) override {
        int at = 0;
        // Because of <= 0, an item equal to others when case is ignored goes after them.
        while (at < items.size() && items[at].compare(text, Qt::CaseInsensitive) <= 0) {
            ++at;
        }
        items.insert(at, text);
        // Keeps selected on the same item when a new item is inserted at or before it.
        if (selected >= at) {
            ++selected;
        }
    }
    void Select(int index) override {
        selected = index;
        // An index out of range clears the typed text and leaves selected set to that index.
        typed = index >= 0 && index < items.size() ? items[index] : QString();
    }
    int Count() const override { return int(items.size()); }
    QString ItemText(int index) const override { return items.value(index); }
    QString CurrentText() const override { return typed; }
    void Clear() override {
        items.clear();
        selected = -1;
        typed.clear();
    }

    QStringList items;
    int selected = -1;
    QString typed;
};
