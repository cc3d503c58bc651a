/*
 * Keeps every value in one hash under a path string built from root, key and name, so names
 * differing only in case are separate values. A read answers only when the stored type matches the
 * form asked for: a string stored under a name reads as absent through ReadDword. Both writes pass
 * through one helper that honours failWrites; deletes do not.
 */
#pragma once

#include <QHash>
#include <QVariant>

#include "Registry.h"

// In-memory registry. `failWrites` makes every write fail, as a read-only store would.
class FakeRegistry : public Registry {
  public:
    using Registry::ReadDword;  // the forms with a default
    using Registry::ReadString;

    std::optional<uint32_t> ReadDword(Root root, const QString& key, const QString& name) const override {
        QVariant v = values.value(Path(root, key, name));
        // A missing path yields an invalid QVariant, so it fails this check too and reads as
        // nullopt.
        if (v.typeId() != QMetaType::UInt) {
            return std::nullopt;
        }
        return v.toUInt();
    }
    std::optional<QString> ReadString(Root root, const QString& key, const QString& name) const override {
        QVariant v = values.value(Path(root, key, name));
        if (v.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        return v.toString();
    }
    bool WriteDword(Root root, const QString& key, const QString& name, uint32_t value) override {
        // fromValue of a uint32_t stores type UInt, the one ReadDword accepts.
        return Write(Path(root, key, name), QVariant::fromValue(value));
    }
    bool WriteString(Root root, const QString& key, const QString& name, const QString& value) override {
        return Write(Path(root, key, name), value);
    }
    bool DeleteValue(Root root, const QString& key, const QString& name) override {
        // Succeeds only when a value was there, and still works while failWrites is set.
        return values.remove(Path(root, key, name)) > 0;
    }

    static QString Path(Root root, const QString& key, const QString& name) {
        // Every root other than LocalMachine gets the HKCU prefix.
        return (root == Root::LocalMachine ? "HKLM\\" : "HKCU\\") + key + "\\" + name;
    }

    // "HKLM\\<key>\\<name>" -> quint32 or QString.
    QHash<QString, QVariant> values;
    bool failWrites = false;

  private:
    bool Write(const QString& path, const QVariant& v) {
        if (failWrites) {
            return false;
        }
        values.insert(path, v);
        return true;
    }
};
