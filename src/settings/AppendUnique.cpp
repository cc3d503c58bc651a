/*
 * Appends a string to a numbered list section at the first missing key, and stops early when an
 * earlier key already holds the same text.
 */
#include "AppendUnique.h"

#include "SettingsSection.h"

namespace {

constexpr int kMaxListEntries = 100;

}  // namespace

bool AppendUnique(SettingsSection& section, const QString& text) {
    for (int i = 0; i < kMaxListEntries; ++i) {
        const QString key = QString::number(i);
        if (!section.Record(key)) {
            return section.SetString(key, text);
        }
        QString stored;
        if (section.GetString(key, &stored) && stored == text) {
            return false;
        }
    }
    return false;
}
