/*
 * Reads and writes an unsigned 32-bit setting as a little-endian record through the settings
 * store, and falls back to the declared default when no record can be read.
 */
#include "IntSetting.h"

#include "SettingsStore.h"

SettingsStore& IntSetting::Store() const {
    return store_ ? *store_ : SettingsStore::Instance();
}

uint32_t IntSetting::Get() const {
    // Room for the 16-bit zero GetValue adds after a string value.
    uint8_t buffer[4 + 2] = {};
    size_t length = 0;
    uint8_t type = 0;
    if (!Store().Section(section_).GetValue(key_, buffer, 4, &length, &type)) {
        return default_;
    }
    uint32_t value = 0;
    // A shorter record reads little-endian too, so the 2 bytes 34 12 give 0x1234.
    for (size_t i = 0; i < length; ++i) {
        value |= uint32_t(buffer[i]) << (8 * i);
    }
    return value;
}

bool IntSetting::Set(uint32_t value, bool saveNow) const {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    SettingsStore& store = Store();
    const bool changed = store.Section(section_).SetValue(key_, bytes, sizeof(bytes), SettingsRecord::kInteger);
    // The store is saved even when the value did not change.
    if (saveNow) {
        store.Save(QString(), SettingsStore::kProgramSaveFlags);
    }
    return changed;
}
