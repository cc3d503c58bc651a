#include "IpConfigEngine.h"

#include "AdapterFields.h"
#include "IpHelper.h"
#include "Platform.h"

Error IpConfigEngine::Refresh() {
    std::vector<AdapterInfo> adapters;
    if (Error e = Platform::Ip().GetAdapters(adapters)) {
        return e;
    }
    adapters_ = std::move(adapters);
    return {};
}

const AdapterInfo* IpConfigEngine::Find(const QString& name) const {
    for (const AdapterInfo& a : adapters_) {
        if (QString::fromStdString(a.name) == name) {
            return &a;
        }
    }
    return nullptr;
}

Error IpConfigEngine::Release(const AdapterInfo& adapter) {
    Error error;
    return ReleaseAddress(&adapter, &error) ? Error() : error;
}

Error IpConfigEngine::Renew(const AdapterInfo& adapter) {
    Release(adapter);
    Error error;
    return RenewAddress(&adapter, &error) ? Error() : error;
}
