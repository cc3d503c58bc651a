#pragma once

#include <QString>

// The names and passwords the settings file's keys are derived from. The defaults are
// the ones every earlier settings file was written with; an installation may override
// them in the registry. Never log or show these.
struct SettingsKeys {
    // Protects the file key stored in each encrypted file's trailer.
    QString keyName = "Vq Basalt in Um";
    QString keyPassword = "q7304";
    // The file key of a file saved encrypted when no earlier encrypted file exists.
    QString fileKeyName = "Pelka";
    QString fileKeyPassword = "Pelka";
};

// The keys with the registry's overrides: string values "Settings Key Name",
// "Settings Key Password", "Settings File Key Name" and "Settings File Key Password"
// under the program's setting key. A missing value, or an empty name, keeps the default.
SettingsKeys ReadSettingsKeys();
