#pragma once

#include <QString>
#include <vector>

#include "AdapterInfo.h"
#include "Error.h"

// The adapters of the IP Config tool and its DHCP steps, read and done through the
// platform's IP helper. Keeps the adapters as the system reports them; IpConfigText
// turns them into what the page and the command show.
class IpConfigEngine {
  public:
    // Reads the adapters again. No error, or the one that kept them from being read (the
    // adapters read before are kept then).
    Error Refresh();
    const std::vector<AdapterInfo>& Adapters() const { return adapters_; }
    // The adapter named `name` (its system name), or nullptr.
    const AdapterInfo* Find(const QString& name) const;

    // Gives the adapter's DHCP lease back.
    static Error Release(const AdapterInfo& adapter);
    // As the page does it: a renew starts from a released lease, whether that release
    // worked or not. The renew's error.
    static Error Renew(const AdapterInfo& adapter);

  private:
    std::vector<AdapterInfo> adapters_;
};
