/*
 * Moves a combo box's items between the box and a settings section. Load reads keys "0", "1", ...
 * until a key is missing or maxCount is reached, and it can select the stored current text. Save
 * stores the typed text as current and writes the box's first items back under numbered keys.
 */
#include "HistoryCombo.h"

#include "HistoryComboBox.h"
#include "SettingsStore.h"

HistoryCombo::HistoryCombo(HistoryComboBox* box, QString section, QString currentKey, int maxCount,
                           SettingsStore* store)
    : box_(box), section_(std::move(section)), currentKey_(std::move(currentKey)), maxCount_(maxCount), store_(store) {}

SettingsStore& HistoryCombo::Store() const {
    return store_ ? *store_ : SettingsStore::Instance();
}

int HistoryCombo::AddOnce(const QString& text) {
    int index = box_->FindExact(text);
    if (index < 0) {
        box_->Add(text);
        // The box is searched again after adding, because a sorted box may put the item anywhere.
        index = box_->FindExact(text);
    }
    return index;
}

bool HistoryCombo::Load(bool reset, bool withCurrent) {
    if (!box_) {
        return false;
    }
    if (reset) {
        box_->Clear();
    }
    SettingsSection& section = Store().Section(section_);
    int read = 0;
    // Reading stops at the first missing key, so a gap hides every later entry.
    for (QString text; read < maxCount_ && section.GetString(QString::number(read), &text); ++read) {
        AddOnce(text);
    }
    if (withCurrent) {
        QString current;
        if (section.GetString(currentKey_, &current) && !current.isEmpty()) {
            box_->Select(AddOnce(current));
        } else if (box_->Count() > 0) {
            box_->Select(0);
        }
    }
    return read > 0;
}

bool HistoryCombo::Save() {
    if (!box_) {
        return false;
    }
    SettingsSection& section = Store().Section(section_);
    bool changed = false;
    const QString typed = box_->CurrentText().left(kMaxTextLength);
    if (!typed.isEmpty()) {
        AddOnce(typed);
        changed |= section.SetString(currentKey_, typed);
    }
    // Keys at or beyond count are left as they were.
    const int count = std::min(box_->Count(), maxCount_);
    for (int i = 0; i < count; ++i) {
        changed |= section.SetString(QString::number(i), box_->ItemText(i));
    }
    return changed;
}
