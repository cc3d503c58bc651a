/*
 * Turns one adapter record into the texts the tools show, and runs its DHCP release and renew.
 * Each field getter clears its output first, then returns false for a null record or an absent
 * value. Result sets the text and reports whether it is non-empty. DnsServers and the DHCP actions
 * first look up the adapter's index by its name through Platform::Ip().
 */
#include "AdapterFields.h"

#include <ctime>

#include "AddressText.h"
#include "IpHelper.h"
#include "NicVendorTable.h"
#include "Platform.h"
#include "Registry.h"

namespace {

// An empty value counts as absent: an empty address string leaves out empty and returns false.
bool Result(QString& out, const QString& value) {
    out = value;
    return !out.isEmpty();
}

bool AddressText(const AdapterInfo::AddressEntry& entry, QString& out) {
    return Result(out, QString::fromStdString(entry.address));
}

void AddOnce(QStringList& list, const std::string& address) {
    const QString text = QString::fromStdString(address);
    if (!text.isEmpty() && !list.contains(text)) {
        list.append(text);
    }
}

// A MAC counts only when the record holds at least six bytes and one of the first six is non-zero;
// an all-zero MAC is treated as none.
bool HasMac(const AdapterInfo* adapter) {
    if (adapter == nullptr || adapter->mac.size() < 6) {
        return false;
    }
    for (size_t i = 0; i < 6; ++i) {
        if (adapter->mac[i] != 0) {
            return true;
        }
    }
    return false;
}

using DhcpAction = Error (IpHelper::*)(uint32_t, const std::string&);

bool RunDhcpAction(const AdapterInfo* adapter, DhcpAction action, Error* error) {
    // The starting code is the invalid-parameter error, so a null adapter fails with it. Otherwise
    // the code from the index lookup, or from the action once the lookup succeeds, is both stored
    // and returned; a code that tests false means success.
    Error code = Error::Documented(IpHelper::kErrorInvalidParameter);
    uint32_t index = 0;
    if (adapter != nullptr) {
        IpHelper& helper = Platform::Ip();
        code = helper.GetAdapterIndex(adapter->name, index);
        if (!code) {
            // The index map entry carries at most 128 characters of the name.
            code = (helper.*action)(index, adapter->name.substr(0, 128));
        }
    }
    // error is optional; the outcome still comes back through the return value.
    if (error != nullptr) {
        *error = code;
    }
    return !code;
}

}  // namespace

bool CurrentAddress(const AdapterInfo* adapter, QString& address, QString& mask) {
    address.clear();
    mask.clear();
    if (adapter == nullptr || adapter->currentAddress.address.empty() || adapter->currentAddress.address == "0.0.0.0") {
        return false;
    }
    address = QString::fromStdString(adapter->currentAddress.address);
    mask = QString::fromStdString(adapter->currentAddress.mask);
    return true;
}

bool AddressList(const AdapterInfo* adapter, QStringList& addresses) {
    addresses.clear();
    if (adapter == nullptr) {
        return false;
    }
    AddOnce(addresses, adapter->currentAddress.address);
    for (const AdapterInfo::AddressEntry& e : adapter->addressList) {
        AddOnce(addresses, e.address);
    }
    return !addresses.isEmpty();
}

bool GatewayList(const AdapterInfo* adapter, QStringList& gateways) {
    gateways.clear();
    if (adapter == nullptr) {
        return false;
    }
    for (const AdapterInfo::AddressEntry& e : adapter->gatewayList) {
        AddOnce(gateways, e.address);
    }
    return !gateways.isEmpty();
}

bool MacText(const AdapterInfo* adapter, QString& text) {
    text.clear();
    if (!HasMac(adapter)) {
        return false;
    }
    text = MacToText(adapter->mac.data());
    return true;
}

bool VendorName(const AdapterInfo* adapter, QString& vendor) {
    vendor.clear();
    if (!HasMac(adapter)) {
        return false;
    }
    // A vendor the table does not hold comes back as null and gives an empty text and false.
    const char* name = NicVendorTable().Lookup(adapter->mac.data());
    return Result(vendor, name != nullptr ? QString::fromLatin1(name) : QString());
}

bool DhcpServer(const AdapterInfo* adapter, QString& server) {
    server.clear();
    return adapter != nullptr && adapter->dhcpEnabled && AddressText(adapter->dhcpServer, server);
}

bool PrimaryWins(const AdapterInfo* adapter, QString& server) {
    server.clear();
    return adapter != nullptr && adapter->haveWins && AddressText(adapter->primaryWins, server);
}

bool SecondaryWins(const AdapterInfo* adapter, QString& server) {
    server.clear();
    return adapter != nullptr && adapter->haveWins && AddressText(adapter->secondaryWins, server);
}

bool AdapterName(const AdapterInfo* adapter, QString& name) {
    name.clear();
    return adapter != nullptr && Result(name, QString::fromStdString(adapter->name));
}

bool DisplayName(const AdapterInfo* adapter, QString& name) {
    name.clear();
    if (adapter == nullptr) {
        return false;
    }
    const auto stored = Platform::Store().ReadString(Registry::Root::LocalMachine,
                                                     "Comm\\" + QString::fromStdString(adapter->name), "DisplayName");
    if (stored && !stored->isEmpty()) {
        return Result(name, *stored);
    }
    return Result(name, QString::fromStdString(adapter->description));
}

QString LeaseTimeText(time_t time) {
    tm local{};
    // A time localtime_r cannot convert gives an empty text, so the lease getter returns false.
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    // tm_mon counts from 0 and tm_year from 1900, so a tm_mon of 0 prints as month 01.
    return QString::asprintf("%02d:%02d:%02d %02d/%02d/%d", local.tm_hour, local.tm_min, local.tm_sec, local.tm_mon + 1,
                             local.tm_mday, local.tm_year + 1900);
}

bool LeaseObtained(const AdapterInfo* adapter, QString& text) {
    text.clear();
    // A zero time stands for no lease and gives false before any conversion.
    return adapter != nullptr && adapter->leaseObtained != 0 && Result(text, LeaseTimeText(adapter->leaseObtained));
}

bool LeaseExpires(const AdapterInfo* adapter, QString& text) {
    text.clear();
    return adapter != nullptr && adapter->leaseExpires != 0 && Result(text, LeaseTimeText(adapter->leaseExpires));
}

bool IndexText(const AdapterInfo* adapter, QString& text) {
    text.clear();
    // The # flag adds 0x except for zero: index 12 gives 0xc, and index 0 gives 0.
    return adapter != nullptr && Result(text, QString::asprintf("%#x", adapter->index));
}

bool DnsServers(const AdapterInfo* adapter, QStringList& servers, bool& autoconfigEnabled, bool& autoconfigActive) {
    autoconfigEnabled = false;
    autoconfigActive = false;
    if (adapter == nullptr) {
        return false;
    }
    IpHelper& helper = Platform::Ip();
    uint32_t index = 0;
    IpHelper::PerAdapterInfo info;
    // Either lookup returns a code that tests true on error; the function then ends with both
    // flags false and servers unchanged.
    if (helper.GetAdapterIndex(adapter->name, index) || helper.GetPerAdapterInfo(index, info)) {
        return false;
    }
    for (const std::string& server : info.dnsServers) {
        AddOnce(servers, server);
    }
    // The flags are set only here, after both lookups succeeded.
    autoconfigEnabled = info.autoconfigEnabled;
    autoconfigActive = info.autoconfigActive;
    return true;
}

bool ReleaseAddress(const AdapterInfo* adapter, Error* error) {
    return RunDhcpAction(adapter, &IpHelper::ReleaseAddress, error);
}

bool RenewAddress(const AdapterInfo* adapter, Error* error) {
    return RunDhcpAction(adapter, &IpHelper::RenewAddress, error);
}
