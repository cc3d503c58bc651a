/*
 * Reads and writes one string key through the store given at construction, or the process-wide
 * store when none was given; Set can also save the whole store at once.
 */
#include "StringSetting.h"

#include "SettingsStore.h"

SettingsStore& StringSetting::Store() const {
    return store_ ? *store_ : SettingsStore::Instance();
}

QString StringSetting::Get() const {
    QString text;
    // A failed read leaves text unused and yields the default.
    return Store().Section(section_).GetString(key_, &text) ? text : default_;
}

bool StringSetting::Set(const QString& text, bool saveNow) const {
    SettingsStore& store = Store();
    const bool changed = store.Section(section_).SetString(key_, text);
    if (saveNow) {
        store.Save(QString(), SettingsStore::kProgramSaveFlags);
    }
    return changed;
}
