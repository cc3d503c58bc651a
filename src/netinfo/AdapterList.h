#pragma once

#include <QString>
#include <vector>

#include "AdapterInfo.h"
#include "Error.h"

// The system's adapters as last read from the platform's IP helper. Callers refresh it
// before reading; records stay valid until the next Refresh.
class AdapterList {
  public:
    // Reads the adapters anew. False when there are none or when reading fails; then
    // `error` says why (no error when there are simply none), for the page to show.
    bool Refresh(Error& error);

    const std::vector<AdapterInfo>& Adapters() const { return adapters_; }
    bool IsEmpty() const { return adapters_.empty(); }

    // The adapter whose name equals `name` exactly, or nullptr.
    const AdapterInfo* FindAdapterByName(const QString& name) const;
    // The first adapter whose current address equals the text before its first "(",
    // so an item "198.51.100.7(eth0)" finds its adapter; or nullptr.
    const AdapterInfo* FindAdapterByAddress(const QString& text) const;

  private:
    std::vector<AdapterInfo> adapters_;
};
