#pragma once

#include <QString>

class HistoryComboBox;
class SettingsStore;

// A combo box whose items are a history list in the settings store: keys "0", "1", ...
// of `section`, plus the last current text under `currentKey` in the same section.
class HistoryCombo {
  public:
    static constexpr int kMaxTextLength = 260;

    // `box` may be null until the page has built its widgets (SetComboBox); `store` null
    // = the process-wide store.
    HistoryCombo(HistoryComboBox* box, QString section, QString currentKey, int maxCount,
                 SettingsStore* store = nullptr);

    void SetComboBox(HistoryComboBox* box) { box_ = box; }

    // Fills the box from the list (emptying it first with `reset`), skipping texts the
    // box already has (ignoring case); with `withCurrent` selects the stored current
    // text, else the first item. True when at least one list entry was read.
    bool Load(bool reset, bool withCurrent);
    // Adds the typed text (at most 260 characters) to the box and stores it as the
    // current text, then stores the box's first maxCount items as the list. True when
    // any record changed; the caller then saves and calls HistoryChanged.
    bool Save();

    const QString& Section() const { return section_; }

  private:
    // Adds `text` unless the box has it; returns its index.
    int AddOnce(const QString& text);
    SettingsStore& Store() const;

    HistoryComboBox* box_;
    QString section_;
    QString currentKey_;
    int maxCount_;
    SettingsStore* store_;
};
