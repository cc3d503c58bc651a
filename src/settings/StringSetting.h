#pragma once

#include <QString>
#include <utility>

class SettingsStore;

// A text setting: a key in a section of the settings store, with the text to use while
// none is stored. Declared once per key by the tool that uses it.
class StringSetting {
  public:
    // `store` null = the process-wide store.
    StringSetting(QString section, QString key, QString fallback, SettingsStore* store = nullptr)
        : section_(std::move(section)), key_(std::move(key)), default_(std::move(fallback)), store_(store) {}

    // The stored text when a string record exists, else the default.
    QString Get() const;
    // Stores a string record (at most 32767 characters; longer text is not stored);
    // with `saveNow` the store is saved at once (backup + encrypted). True when the
    // stored value changed.
    bool Set(const QString& text, bool saveNow = false) const;

    const QString& Section() const { return section_; }
    const QString& Key() const { return key_; }
    const QString& Default() const { return default_; }

  private:
    SettingsStore& Store() const;

    QString section_;
    QString key_;
    QString default_;
    SettingsStore* store_;
};
