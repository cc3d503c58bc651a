#pragma once

#include <QJsonObject>
#include <QMutex>

#include "Registry.h"

// The registry kept as a small JSON file ("Registry.json" in the program folder):
//   { "HKEY_LOCAL_MACHINE": { "Software\\Tarn\\Corvinet\\Setting": { "Main Window": 0, ... } } }
// DWORDs are JSON numbers, strings are JSON strings. Every call reads the file anew,
// so two running instances see each other's writes; every write reads, changes and
// replaces the file atomically under a lock that other processes respect too
// ("<file>.lock"), so none loses another's change. A file that is not valid JSON is set
// aside as "<file>.bad" on the next write instead of being overwritten.
class FileRegistry : public Registry {
  public:
    explicit FileRegistry(QString path);
    using Registry::ReadDword;  // the forms with a default
    using Registry::ReadString;

    std::optional<uint32_t> ReadDword(Root root, const QString& key, const QString& name) const override;
    std::optional<QString> ReadString(Root root, const QString& key, const QString& name) const override;
    bool WriteDword(Root root, const QString& key, const QString& name, uint32_t value) override;
    bool WriteString(Root root, const QString& key, const QString& name, const QString& value) override;
    bool DeleteValue(Root root, const QString& key, const QString& name) override;

    // The stored document, or nullopt when `bytes` are not a registry file. Empty input is
    // an empty registry.
    static std::optional<QJsonObject> Parse(const QByteArray& bytes);

  private:
    QJsonValue Read(Root root, const QString& key, const QString& name) const;
    bool Write(Root root, const QString& key, const QString& name, const QJsonValue& value);

    QString path_;
    mutable QMutex mutex_;
};
