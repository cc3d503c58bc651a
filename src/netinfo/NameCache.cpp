/*
 * A mutex-guarded map from lower-cased host names to IPv4 addresses; lowering on both Find and
 * Store makes "Host" and "host" one entry, and Store replaces an earlier address.
 */
#include "NameCache.h"

std::optional<uint32_t> NameCache::Find(const QString& name) const {
    std::lock_guard lock(mutex_);
    auto it = addresses_.constFind(name.toLower());
    if (it == addresses_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void NameCache::Store(const QString& name, uint32_t address) {
    std::lock_guard lock(mutex_);
    addresses_.insert(name.toLower(), address);
}

void NameCache::Clear() {
    std::lock_guard lock(mutex_);
    addresses_.clear();
}

NameCache& NameCache::Shared() {
    static NameCache cache;
    return cache;
}
