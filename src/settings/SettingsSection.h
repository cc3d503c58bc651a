#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <optional>

#include "SettingsRecord.h"

// One named section of the settings store: records by key, in file order, and a dirty
// flag. Every call takes the store's lock, so worker threads may read settings.
class SettingsSection {
  public:
    explicit SettingsSection(std::recursive_mutex& lock) : lock_(lock) {}
    SettingsSection(const SettingsSection&) = delete;
    SettingsSection& operator=(const SettingsSection&) = delete;

    // Creates or replaces the record. True when anything changed (a new record, or a
    // different length, type or content); a change makes the section dirty. False
    // without a change for a key longer than 127 characters, data longer than 65535
    // bytes, or the section-end type, which would cut the section short on reading.
    bool SetValue(const QString& key, const void* data, size_t length, uint8_t type);
    // SetValue with a string record (type 5); at most 32767 characters.
    bool SetString(const QString& key, const QString& text);

    // False when the key is absent or the value is longer than `capacity` (`length` is
    // still reported). Otherwise copies the value and, after a string (type 5), a
    // 16-bit zero: `buffer` must hold `capacity` + 2 bytes.
    bool GetValue(const QString& key, void* buffer, size_t capacity, size_t* length, uint8_t* type) const;
    // The value when the key exists and holds a string (type 5).
    bool GetString(const QString& key, QString* text) const;
    // A copy of the record, for tools that show records as they are.
    std::optional<SettingsRecord> Record(const QString& key) const;
    // Key names in file order.
    QStringList Keys() const;

    void Clear();
    int Count() const;
    bool IsDirty() const;

    // For the store's load and save.
    void SetDirty(bool dirty);
    void Replace(SettingsRecordMap records);
    SettingsRecordMap Records() const;

  private:
    std::recursive_mutex& lock_;
    SettingsRecordMap records_;
    bool dirty_ = true;  // a new section has never been written
};
