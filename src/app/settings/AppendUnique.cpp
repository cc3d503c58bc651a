/*
 * Appends text to a settings section's numbered list (keys "0" to "99") unless an entry before the
 * first gap already equals it.
 */
#include "AppendUnique.h"

#include "SettingsRecord.h"
#include "SettingsSection.h"

namespace {

constexpr int kMaxListEntries = 100;

}  // namespace

bool AppendUnique(SettingsSection& section, const QString& text) {
    for (int i = 0; i < kMaxListEntries; ++i) {
        const QString key = QString::number(i);
        // The first missing key ends the list: with "0" and "1" present, the text lands at "2"; a
        // full list returns false.
        if (!section.Record(key)) {
            const QByteArray bytes = SettingsRecord::Utf16Le(text);
            return section.SetValue(key, bytes.constData(), size_t(bytes.size()), SettingsRecord::kString);
        }
        QString stored;
        if (section.GetString(key, &stored) && stored == text) {
            return false;
        }
    }
    return false;
}
