#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "AdapterInfo.h"

// The adapters of the IP Config tool and its DHCP steps, read and done through the
// platform's IP helper. Keeps the adapters as the system reports them; IpConfigText
// turns them into what the page and the command show.
class IpConfigEngine {
  public:
    // Reads the adapters again. 0, or the system error that kept them from being read
    // (the adapters read before are kept then).
    uint32_t Refresh();
    const std::vector<AdapterInfo>& Adapters() const { return adapters_; }
    // The adapter named `name` (its system name), or nullptr.
    const AdapterInfo* Find(const QString& name) const;

    // Gives the adapter's DHCP lease back. 0 or the error.
    static uint32_t Release(const AdapterInfo& adapter);
    // As the page does it: a renew starts from a released lease, whether that release
    // worked or not. 0 or the renew's error.
    static uint32_t Renew(const AdapterInfo& adapter);

  private:
    std::vector<AdapterInfo> adapters_;
};
