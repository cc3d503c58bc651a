/*
 * Reads the four settings-key strings from the local-machine registry key kSettingsRegistryKey;
 * with no registry service, every field keeps its default from SettingsKeys.
 */
#include "SettingsKeys.h"

#include "Platform.h"
#include "Registry.h"
#include "RegistryValues.h"

SettingsKeys ReadSettingsKeys() {
    SettingsKeys keys;
    const Registry* registry = Platform::Current().registry;
    if (!registry) {
        return keys;
    }
    auto read = [&](const char* value, QString& into, bool mayBeEmpty) {
        std::optional<QString> text =
            registry->ReadString(Registry::Root::LocalMachine, kSettingsRegistryKey, QString::fromLatin1(value));
        // A missing value, or an empty one for a name, leaves the field untouched.
        if (text && (mayBeEmpty || !text->isEmpty())) {
            into = *text;
        }
    };
    // An empty name cannot derive a key; an empty password can.
    read("Settings Key Name", keys.keyName, false);
    read("Settings Key Password", keys.keyPassword, true);
    read("Settings File Key Name", keys.fileKeyName, false);
    read("Settings File Key Password", keys.fileKeyPassword, true);
    return keys;
}
