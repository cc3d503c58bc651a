#pragma once

#include <QString>

// The few combo-box operations a history list needs, so the list logic works without
// widgets. QComboBoxAdapter binds a QComboBox; tests use a fake.
class HistoryComboBox {
  public:
    virtual ~HistoryComboBox() = default;

    // Index of the item equal to `text` ignoring case, or -1.
    virtual int FindExact(const QString& text) const = 0;
    // Adds an item; a sorted box puts it in its place.
    virtual void Add(const QString& text) = 0;
    virtual void Select(int index) = 0;
    virtual int Count() const = 0;
    virtual QString ItemText(int index) const = 0;
    // The text shown (typed or selected).
    virtual QString CurrentText() const = 0;
    virtual void Clear() = 0;
};
