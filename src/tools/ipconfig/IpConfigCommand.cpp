#include "IpConfigCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AdapterFields.h"
#include "ExitCode.h"
#include "IpHelper.h"
#include "Platform.h"
#include "SystemError.h"

namespace {

const char kUsage[] =
    "usage: corvinet ipconfig [--json]\n"
    "       corvinet ipconfig --release NAME\n"
    "       corvinet ipconfig --renew NAME\n"
    "\n"
    "Without an option, prints every network adapter as the IP Config page shows it:\n"
    "name and display name, MAC address, NIC vendor, IP addresses with their masks,\n"
    "gateways, DNS servers, DHCP server (or \"Not Enabled\"), WINS servers (or\n"
    "\"None\") and the lease times. --json prints the same as a JSON array.\n"
    "--release gives the DHCP lease of adapter NAME back; --renew releases it and\n"
    "asks for a new one. Both run the system's DHCP client or network manager.\n"
    "\n"
    "exit status: 0 done, 1 the adapters could not be read or the DHCP client\n"
    "failed, 2 usage error.\n";

// What the page shows for one adapter.
struct AdapterView {
    QString name;
    QString displayName;
    QString mac;
    QString vendor;
    QStringList addresses;  // "address" with its mask beside it in masks
    QStringList masks;
    QString subnetMask;
    QStringList gateways;
    QStringList dns;
    QString dhcp;
    QString winsPrimary;
    QString winsSecondary;
    QString leaseObtained;
    QString leaseExpires;
    const AdapterInfo* adapter;
};

QStringList WithoutNone(QStringList list) {
    list.removeAll("0.0.0.0");
    return list;
}

AdapterView ViewOf(const AdapterInfo& a) {
    AdapterView v;
    v.adapter = &a;
    AdapterName(&a, v.name);
    DisplayName(&a, v.displayName);
    MacText(&a, v.mac);
    VendorName(&a, v.vendor);
    QString current;
    CurrentAddress(&a, current, v.subnetMask);
    QStringList addresses;
    AddressList(&a, addresses);
    for (const QString& address : WithoutNone(addresses)) {
        QString mask;
        for (const AdapterInfo::AddressEntry& e : a.addressList) {
            if (QString::fromStdString(e.address) == address) {
                mask = QString::fromStdString(e.mask);
                break;
            }
        }
        if (address == current) {
            mask = v.subnetMask;
        }
        v.addresses.append(address);
        v.masks.append(mask);
    }
    GatewayList(&a, v.gateways);
    v.gateways = WithoutNone(v.gateways);
    bool autoconfigEnabled = false, autoconfigActive = false;
    DnsServers(&a, v.dns, autoconfigEnabled, autoconfigActive);
    v.dns = WithoutNone(v.dns);
    if (!DhcpServer(&a, v.dhcp)) {
        v.dhcp = "Not Enabled";
    }
    if (!PrimaryWins(&a, v.winsPrimary)) {
        v.winsPrimary = "None";
    }
    if (!a.haveWins || !SecondaryWins(&a, v.winsSecondary)) {
        v.winsSecondary = "None";
    }
    if (a.dhcpEnabled) {
        LeaseObtained(&a, v.leaseObtained);
        LeaseExpires(&a, v.leaseExpires);
    }
    return v;
}

void PrintText(const std::vector<AdapterView>& views, QTextStream& out) {
    auto line = [&](const char* label, const QString& value) {
        out << "  " << QString::fromLatin1(label).leftJustified(17) << value << "\n";
    };
    auto lines = [&](const char* label, const QStringList& values) {
        if (values.isEmpty()) {
            line(label, "");
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            line(i == 0 ? label : "", values[i]);
        }
    };
    bool first = true;
    for (const AdapterView& v : views) {
        if (!first) {
            out << "\n";
        }
        first = false;
        out << (v.displayName.isEmpty() ? v.name : v.name + "-" + v.displayName) << "\n";
        line("MAC address:", v.mac);
        line("NIC vendor:", v.vendor);
        QStringList withMasks;
        for (qsizetype i = 0; i < v.addresses.size(); ++i) {
            withMasks.append(v.masks[i].isEmpty() ? v.addresses[i] : v.addresses[i] + " / " + v.masks[i]);
        }
        lines("IP address:", withMasks);
        line("Subnet Mask:", v.subnetMask);
        lines("Gateway:", v.gateways);
        lines("DNS:", v.dns);
        line("DHCP:", v.dhcp);
        line("WINS:", v.winsPrimary);
        line("", v.winsSecondary);
        if (v.adapter->dhcpEnabled) {
            line("Lease Obtained:", v.leaseObtained);
            line("Lease Expires:", v.leaseExpires);
        }
    }
}

void PrintJson(const std::vector<AdapterView>& views, QTextStream& out) {
    QJsonArray list;
    for (const AdapterView& v : views) {
        QJsonObject o;
        o["name"] = v.name;
        o["displayName"] = v.displayName;
        o["index"] = qint64(v.adapter->index);
        o["type"] = qint64(v.adapter->type);
        o["mac"] = v.mac;
        o["vendor"] = v.vendor;
        QJsonArray addresses;
        for (qsizetype i = 0; i < v.addresses.size(); ++i) {
            addresses.append(QJsonObject{{"address", v.addresses[i]}, {"mask", v.masks[i]}});
        }
        o["addresses"] = addresses;
        o["subnetMask"] = v.subnetMask;
        o["gateways"] = QJsonArray::fromStringList(v.gateways);
        o["dns"] = QJsonArray::fromStringList(v.dns);
        o["dhcpEnabled"] = v.adapter->dhcpEnabled;
        o["dhcp"] = v.dhcp;
        o["wins"] = QJsonArray{v.winsPrimary, v.winsSecondary};
        o["leaseObtained"] = v.leaseObtained;
        o["leaseExpires"] = v.leaseExpires;
        // The raw times beside the page's text, for scripts.
        o["leaseObtainedTime"] = qint64(v.adapter->dhcpEnabled ? v.adapter->leaseObtained : 0);
        o["leaseExpiresTime"] = qint64(v.adapter->dhcpEnabled ? v.adapter->leaseExpires : 0);
        list.append(o);
    }
    out << QJsonDocument(list).toJson(QJsonDocument::Indented);
}

int DhcpAction(const std::vector<AdapterInfo>& adapters, const QString& name, bool renew, QTextStream& out,
               QTextStream& err) {
    const AdapterInfo* adapter = nullptr;
    for (const AdapterInfo& a : adapters) {
        if (QString::fromStdString(a.name) == name) {
            adapter = &a;
        }
    }
    if (adapter == nullptr) {
        err << "corvinet ipconfig: no adapter named '" << name << "'\n";
        return kExitFailed;
    }
    // As the page does it: a renew starts from a released lease.
    uint32_t error = 0;
    if (!ReleaseAddress(adapter, &error) && !renew) {
        err << "corvinet ipconfig: release of " << name << " failed: " << SystemErrorText(error) << "\n";
        return kExitFailed;
    }
    if (renew && !RenewAddress(adapter, &error)) {
        err << "corvinet ipconfig: renew of " << name << " failed: " << SystemErrorText(error) << "\n";
        return kExitFailed;
    }
    out << (renew ? "renewed " : "released ") << name << "\n";
    return kExitOk;
}

}  // namespace

int RunIpConfigCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    bool json = false;
    QString release, renew;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kUsage;
            return kExitOk;
        }
        if (a == "--json") {
            json = true;
        } else if (a == "--release" || a == "--renew") {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                err << "corvinet ipconfig: " << a << " needs an adapter name\n" << kUsage;
                return kExitUsage;
            }
            (a == "--release" ? release : renew) = args[++i];
        } else {
            err << "corvinet ipconfig: unexpected argument '" << a << "'\n" << kUsage;
            return kExitUsage;
        }
    }
    if (int(json) + int(!release.isEmpty()) + int(!renew.isEmpty()) > 1) {
        err << "corvinet ipconfig: --json, --release and --renew go alone\n" << kUsage;
        return kExitUsage;
    }

    std::vector<AdapterInfo> adapters;
    if (const uint32_t e = Platform::Ip().GetAdapters(adapters); e != 0) {
        err << "corvinet ipconfig: cannot read the adapters: " << SystemErrorText(e) << "\n";
        return kExitFailed;
    }
    if (!release.isEmpty() || !renew.isEmpty()) {
        return DhcpAction(adapters, release.isEmpty() ? renew : release, !renew.isEmpty(), out, err);
    }
    std::vector<AdapterView> views;
    for (const AdapterInfo& a : adapters) {
        views.push_back(ViewOf(a));
    }
    if (json) {
        PrintJson(views, out);
    } else if (views.empty()) {
        out << "No network adapters.\n";
    } else {
        PrintText(views, out);
    }
    return kExitOk;
}
