/*
 * A string setting bound to one section and key, read from and written to the store it was given
 * or, without one, the shared SettingsStore instance.
 */
#include "StringSetting.h"

#include "SettingsStore.h"

SettingsStore& StringSetting::Store() const {
    return store_ ? *store_ : SettingsStore::Instance();
}

QString StringSetting::Get() const {
    QString text;
    return Store().Section(section_).GetString(key_, &text) ? text : default_;
}

bool StringSetting::Set(const QString& text, bool saveNow) const {
    const QByteArray bytes = SettingsRecord::Utf16Le(text);
    SettingsStore& store = Store();
    const bool changed =
        store.Section(section_).SetValue(key_, bytes.constData(), size_t(bytes.size()), SettingsRecord::kString);
    // The save runs even when SetValue reports no change.
    if (saveNow) {
        store.Save(QString(), SettingsStore::kProgramSaveFlags);
    }
    return changed;
}
