/*
 * Keeps a snapshot of the platform's adapters: Refresh replaces the whole vector, and both finders
 * scan it in order and return a pointer into it, which dies at the next Refresh.
 */
#include "AdapterList.h"

#include "IpHelper.h"
#include "Platform.h"

bool AdapterList::Refresh(Error& error) {
    // Cleared first, so a failed read leaves the list empty rather than stale.
    adapters_.clear();
    std::vector<AdapterInfo> found;
    error = Platform::Ip().GetAdapters(found);
    if (error) {
        return false;
    }
    adapters_ = std::move(found);
    return !adapters_.empty();
}

const AdapterInfo* AdapterList::FindAdapterByName(const QString& name) const {
    for (const AdapterInfo& a : adapters_) {
        if (QString::fromStdString(a.name) == name) {
            return &a;
        }
    }
    return nullptr;
}

const AdapterInfo* AdapterList::FindAdapterByAddress(const QString& text) const {
    const qsizetype paren = text.indexOf('(');
    const QString address = paren >= 0 ? text.left(paren) : text;
    for (const AdapterInfo& a : adapters_) {
        if (QString::fromStdString(a.currentAddress.address) == address) {
            return &a;
        }
    }
    return nullptr;
}
