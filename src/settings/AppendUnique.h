#pragma once

#include <QString>

class SettingsSection;

// Adds `text` to a list section (keys "0" to "99") at the first free key. False when an
// earlier key already holds the same text (case-sensitive) or all 100 keys are taken.
bool AppendUnique(SettingsSection& section, const QString& text);
