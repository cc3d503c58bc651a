#pragma once

#include "HistoryComboBox.h"

class QComboBox;

// Binds a QComboBox to a HistoryCombo. The box must outlive the adapter.
class QComboBoxAdapter : public HistoryComboBox {
  public:
    explicit QComboBoxAdapter(QComboBox& box) : box_(box) {}

    int FindExact(const QString& text) const override;
    void Add(const QString& text) override;
    void Select(int index) override;
    int Count() const override;
    QString ItemText(int index) const override;
    QString CurrentText() const override;
    void Clear() override;

  private:
    QComboBox& box_;
};
