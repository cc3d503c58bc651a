#include "IpConfigEngine.h"

#include "AdapterFields.h"
#include "IpHelper.h"
#include "Platform.h"

uint32_t IpConfigEngine::Refresh() {
    std::vector<AdapterInfo> adapters;
    if (const uint32_t e = Platform::Current().ipHelper->GetAdapters(adapters); e != 0) {
        return e;
    }
    adapters_ = std::move(adapters);
    return 0;
}

const AdapterInfo* IpConfigEngine::Find(const QString& name) const {
    for (const AdapterInfo& a : adapters_) {
        if (QString::fromStdString(a.name) == name) {
            return &a;
        }
    }
    return nullptr;
}

uint32_t IpConfigEngine::Release(const AdapterInfo& adapter) {
    uint32_t error = 0;
    return ReleaseAddress(&adapter, &error) ? 0 : error;
}

uint32_t IpConfigEngine::Renew(const AdapterInfo& adapter) {
    Release(adapter);
    uint32_t error = 0;
    return RenewAddress(&adapter, &error) ? 0 : error;
}
