/*
 * Keeps one section's records in a key-ordered map behind the store's recursive mutex. Because the
 * mutex is recursive, store methods that already hold it can call in. SetValue validates and
 * builds the record before locking, then compares and stores it under the lock, and marks the
 * section dirty only on a real change. The store's Load calls Replace and then SetDirty(false),
 * and Save writes from the copy that Records returns.
 */
#include "SettingsSection.h"

#include <cstring>

using Guard = std::lock_guard<std::recursive_mutex>;

bool SettingsSection::SetValue(const QString& key, const void* data, size_t length, uint8_t type) {
    // The limit is in UTF-16 bytes: 127 characters make 254 bytes and pass, while 128 make 256 and
    // fail the 255-byte check.
    QByteArray name = SettingsRecord::Utf16Le(key);
    if (name.size() > SettingsRecord::kMaxNameBytes || length > size_t(SettingsRecord::kMaxDataBytes) ||
        type == SettingsRecord::kSectionEnd) {
        return false;
    }
    SettingsRecord record;
    record.type = type;
    record.name = name;
    record.data = QByteArray(static_cast<const char*>(data), qsizetype(length));
    // The crc is filled in here so that Record() hands out a record whose checksum matches.
    // AppendTo computes it again when writing.
    record.crc = record.ComputeCrc();

    Guard guard(lock_);
    auto it = records_.find(name);
    // The same type and identical bytes (equal length included) count as no change. The call
    // returns false and leaves the dirty flag as it was.
    if (it != records_.end() && it->second.type == type && it->second.data == record.data) {
        return false;
    }
    records_.insert_or_assign(name, std::move(record));
    dirty_ = true;
    return true;
}

bool SettingsSection::SetString(const QString& key, const QString& text) {
    const QByteArray bytes = SettingsRecord::Utf16Le(text);
    return SetValue(key, bytes.constData(), size_t(bytes.size()), SettingsRecord::kString);
}

bool SettingsSection::GetValue(const QString& key, void* buffer, size_t capacity, size_t* length, uint8_t* type) const {
    Guard guard(lock_);
    auto it = records_.find(SettingsRecord::Utf16Le(key));
    if (it == records_.end()) {
        return false;
    }
    const SettingsRecord& r = it->second;
    const size_t size = size_t(r.data.size());
    if (length) {
        *length = size;
    }
    if (type) {
        *type = r.type;
    }
    // Length and type are reported before this check, so a caller can size a buffer from a failed
    // call and try again.
    if (size > capacity) {
        return false;
    }
    auto* out = static_cast<char*>(buffer);
    std::memcpy(out, r.data.constData(), size);
    // The two zero bytes go right after the data: a 6-byte string also writes bytes 6 and 7, hence
    // the capacity + 2 rule.
    if (r.type == SettingsRecord::kString) {
        out[size] = 0;
        out[size + 1] = 0;
    }
    return true;
}

bool SettingsSection::GetString(const QString& key, QString* text) const {
    Guard guard(lock_);
    auto it = records_.find(SettingsRecord::Utf16Le(key));
    // A key that holds an integer also gives false, and `text` is left untouched.
    if (it == records_.end() || it->second.type != SettingsRecord::kString) {
        return false;
    }
    if (text) {
        *text = SettingsRecord::FromUtf16Le(it->second.data);
    }
    return true;
}

std::optional<SettingsRecord> SettingsSection::Record(const QString& key) const {
    Guard guard(lock_);
    auto it = records_.find(SettingsRecord::Utf16Le(key));
    if (it == records_.end()) {
        return std::nullopt;
    }
    return it->second;
}

QStringList SettingsSection::Keys() const {
    Guard guard(lock_);
    QStringList keys;
    for (const auto& [name, record] : records_) {
        keys.append(SettingsRecord::FromUtf16Le(name));
    }
    return keys;
}

void SettingsSection::Clear() {
    Guard guard(lock_);
    // Clearing a section that is already empty does not mark it dirty.
    if (!records_.empty()) {
        records_.clear();
        dirty_ = true;
    }
}

int SettingsSection::Count() const {
    Guard guard(lock_);
    return int(records_.size());
}

bool SettingsSection::IsDirty() const {
    Guard guard(lock_);
    return dirty_;
}

void SettingsSection::SetDirty(bool dirty) {
    Guard guard(lock_);
    dirty_ = dirty;
}

// The dirty flag is left alone; the caller sets it.
void SettingsSection::Replace(SettingsRecordMap records) {
    Guard guard(lock_);
    records_ = std::move(records);
}

// Returns a copy, so callers can walk it without the section changing under them.
SettingsRecordMap SettingsSection::Records() const {
    Guard guard(lock_);
    return records_;
}
