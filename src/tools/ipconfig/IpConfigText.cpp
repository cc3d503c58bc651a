#include "IpConfigText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AdapterFields.h"

namespace IpConfigText {

namespace {

QStringList WithoutNone(QStringList list) {
    list.removeAll("0.0.0.0");
    return list;
}

}  // namespace

AdapterView ViewOf(const AdapterInfo& a) {
    AdapterView v;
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

QString Lines(const std::vector<AdapterInfo>& adapters) {
    if (adapters.empty()) {
        return "No network adapters.\n";
    }
    QString text;
    auto line = [&](const char* label, const QString& value) {
        text += "  " + QString::fromLatin1(label).leftJustified(17) + value + "\n";
    };
    auto lines = [&](const char* label, const QStringList& values) {
        if (values.isEmpty()) {
            line(label, "");
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            line(i == 0 ? label : "", values[i]);
        }
    };
    for (const AdapterInfo& a : adapters) {
        const AdapterView v = ViewOf(a);
        if (!text.isEmpty()) {
            text += "\n";
        }
        text += (v.displayName.isEmpty() ? v.name : v.name + "-" + v.displayName) + "\n";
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
        if (a.dhcpEnabled) {
            line("Lease Obtained:", v.leaseObtained);
            line("Lease Expires:", v.leaseExpires);
        }
    }
    return text;
}

QByteArray Json(const std::vector<AdapterInfo>& adapters) {
    QJsonArray list;
    for (const AdapterInfo& a : adapters) {
        const AdapterView v = ViewOf(a);
        QJsonObject o;
        o["name"] = v.name;
        o["displayName"] = v.displayName;
        o["index"] = qint64(a.index);
        o["type"] = qint64(a.type);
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
        o["dhcpEnabled"] = a.dhcpEnabled;
        o["dhcp"] = v.dhcp;
        o["wins"] = QJsonArray{v.winsPrimary, v.winsSecondary};
        o["leaseObtained"] = v.leaseObtained;
        o["leaseExpires"] = v.leaseExpires;
        // The raw times beside the page's text, for scripts.
        o["leaseObtainedTime"] = qint64(a.dhcpEnabled ? a.leaseObtained : 0);
        o["leaseExpiresTime"] = qint64(a.dhcpEnabled ? a.leaseExpires : 0);
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

}  // namespace IpConfigText
