#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>

// Host names already resolved, so repeated probes of one name skip the lookup. One
// process-wide cache (Shared) serves every tool; it is safe to use from any thread.
class NameCache {
  public:
    std::optional<uint32_t> Find(const QString& name) const;
    void Store(const QString& name, uint32_t address);
    void Clear();

    static NameCache& Shared();

  private:
    mutable std::mutex mutex_;
    QHash<QString, uint32_t> addresses_;  // name (lower case) -> IPv4, network byte order
};
