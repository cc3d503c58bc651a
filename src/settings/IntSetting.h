#pragma once

#include <QString>
#include <cstdint>
#include <utility>

class SettingsStore;

// An unsigned 32-bit setting: a key in a section of the settings store, with the value
// to use while none is stored. Declared once per key by the tool that uses it.
class IntSetting {
  public:
    // `store` null = the process-wide store.
    IntSetting(QString section, QString key, uint32_t fallback, SettingsStore* store = nullptr)
        : section_(std::move(section)), key_(std::move(key)), default_(fallback), store_(store) {}

    // The stored value when a record of at most 4 bytes exists, else the default.
    uint32_t Get() const;
    // Stores a 4-byte integer record; with `saveNow` the store is saved at once (backup
    // + encrypted). True when the stored value changed.
    bool Set(uint32_t value, bool saveNow = false) const;

    const QString& Section() const { return section_; }
    const QString& Key() const { return key_; }
    uint32_t Default() const { return default_; }

  private:
    SettingsStore& Store() const;

    QString section_;
    QString key_;
    uint32_t default_;
    SettingsStore* store_;
};
