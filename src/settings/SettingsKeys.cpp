/*
 * Builds the settings keys from the struct's defaults, replacing each one with its registry string
 * when the registry has one.
 */
#include "SettingsKeys.h"

#include "RegistryValues.h"

SettingsKeys ReadSettingsKeys() {
    SettingsKeys keys;
    // An empty name cannot derive a key; an empty password can.
    auto name = [](const char* value, const QString& fallback) {
        const QString text = ReadSettingString(value, fallback);
        // A name falls back to the default when the registry value is empty as well as when it is
        // missing.
        return text.isEmpty() ? fallback : text;
    };
    keys.keyName = name("Settings Key Name", keys.keyName);
    keys.keyPassword = ReadSettingString("Settings Key Password", keys.keyPassword);
    keys.fileKeyName = name("Settings File Key Name", keys.fileKeyName);
    keys.fileKeyPassword = ReadSettingString("Settings File Key Password", keys.fileKeyPassword);
    return keys;
}
