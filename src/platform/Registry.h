#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The program's registry: named keys under two roots, each holding DWORD and string
// values. Key paths use backslashes, as in "Software\\Tarn\\Corvinet\\Setting".
// Reads that fail leave the caller's default; writes create the key.
class Registry {
  public:
    enum class Root { LocalMachine, CurrentUser };

    virtual ~Registry() = default;

    virtual std::optional<uint32_t> ReadDword(Root root, const QString& key, const QString& name) const = 0;
    virtual std::optional<QString> ReadString(Root root, const QString& key, const QString& name) const = 0;
    virtual bool WriteDword(Root root, const QString& key, const QString& name, uint32_t value) = 0;
    virtual bool WriteString(Root root, const QString& key, const QString& name, const QString& value) = 0;
    virtual bool DeleteValue(Root root, const QString& key, const QString& name) = 0;

    uint32_t ReadDword(Root root, const QString& key, const QString& name, uint32_t fallback) const {
        return ReadDword(root, key, name).value_or(fallback);
    }
    QString ReadString(Root root, const QString& key, const QString& name, const QString& fallback) const {
        return ReadString(root, key, name).value_or(fallback);
    }
};
