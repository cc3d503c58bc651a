/*
 * Turns what the IP helper reports into text. ViewOf builds one AdapterView from an AdapterInfo
 * through the AdapterFields readers, and Lines and Json each render a list of those views for the
 * command. Report writes the IP report page from an IpReportData through the Report helpers: a
 * configuration block per adapter built straight from AdapterInfo, then TCP, UDP and IP counters
 * driven by the CounterLine tables, then the routing table and the ARP cache. Route and neighbour
 * numbers become names through fixed lists, and a value outside a list gives empty text.
 */
#include "IpConfigText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "AdapterFields.h"
#include "AddressText.h"
#include "Report.h"
#include "TerminalText.h"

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
    // CurrentAddress fills the adapter's subnet mask, which the current address's entry below also
    // takes.
    CurrentAddress(&a, current, v.subnetMask);
    QStringList addresses;
    AddressList(&a, addresses);
    // Each kept address gets the mask of the first addressList entry with the same text, or an
    // empty mask when none matches. Appending one mask per address keeps masks the same length as
    // addresses.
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
    for (const std::string& address : a.ipv6Addresses) {
        v.ipv6Addresses.append(QString::fromStdString(address));
    }
    GatewayList(&a, v.gateways);
    v.gateways = WithoutNone(v.gateways);
    bool autoconfigEnabled = false, autoconfigActive = false;
    DnsServers(&a, v.dns, autoconfigEnabled, autoconfigActive);
    v.dns = WithoutNone(v.dns);
    // Only a false return gives the fallback text. A true return keeps whatever DhcpServer wrote.
    if (!DhcpServer(&a, v.dhcp)) {
        v.dhcp = "Not Enabled";
    }
    if (!PrimaryWins(&a, v.winsPrimary)) {
        v.winsPrimary = "None";
    }
    // Without haveWins, the secondary shows "None" and SecondaryWins is not called at all. The
    // primary is not gated this way.
    if (!a.haveWins || !SecondaryWins(&a, v.winsSecondary)) {
        v.winsSecondary = "None";
    }
    // With DHCP off, both lease texts stay empty, and Lines leaves their lines out.
    if (a.dhcpEnabled) {
        LeaseObtained(&a, v.leaseObtained);
        LeaseExpires(&a, v.leaseExpires);
    }
    return v;
}

QString OnlyByDisconnecting(const QString& adapter, bool renew) {
    // Each `%1` in the text is filled by a single arg call, so the adapter name appears at both
    // places.
    return renew ? QString(
                       "The network manager renews the DHCP lease of %1 only by disconnecting %1 and "
                       "connecting it again: its other addresses, IPv6 ones too, are gone meanwhile.")
                       .arg(adapter)
                 : QString(
                       "The network manager gives the DHCP lease of %1 back only by disconnecting %1: its "
                       "other addresses, IPv6 ones too, go with it until Renew.")
                       .arg(adapter);
}

QString DisconnectQuestion(const QString& adapter, bool renew) {
    // A blank line separates the explanation from the yes/no question.
    return OnlyByDisconnecting(adapter, renew) + "\n\n" +
           (renew ? QString("Disconnect and connect %1?") : QString("Disconnect %1?")).arg(adapter);
}

QString Lines(const std::vector<AdapterInfo>& adapters) {
    if (adapters.empty()) {
        return "No network adapters.\n";
    }
    // Every value goes in printable: an adapter's display name is whatever text the system
    // or the settings hold for it.
    QString text;
    // Labels are padded to 17 columns, so "MAC address:" (12 characters) gets 5 spaces.
    // leftJustified does not truncate, so a longer label pushes its value right.
    auto line = [&](const char* label, const QString& value) {
        text += "  " + QString::fromLatin1(label).leftJustified(17) + TerminalText::Printable(value) + "\n";
    };
    // An empty list still prints its label with an empty value. Further values get an empty label,
    // which lines them up under the first.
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
        // The blank line goes only between adapter blocks, never before the first.
        if (!text.isEmpty()) {
            text += "\n";
        }
        // The heading is the system name alone, or "name-displayName" when a display name is
        // known.
        text += TerminalText::Printable(v.displayName.isEmpty() ? v.name : v.name + "-" + v.displayName) + "\n";
        line("MAC address:", v.mac);
        line("NIC vendor:", v.vendor);
        QStringList withMasks;
        for (qsizetype i = 0; i < v.addresses.size(); ++i) {
            withMasks.append(v.masks[i].isEmpty() ? v.addresses[i] : v.addresses[i] + " / " + v.masks[i]);
        }
        // IPv6 addresses carry no mask and follow the IPv4 ones under the same label.
        lines("IP address:", withMasks + v.ipv6Addresses);
        line("Subnet Mask:", v.subnetMask);
        lines("Gateway:", v.gateways);
        lines("DNS:", v.dns);
        line("DHCP:", v.dhcp);
        line("WINS:", v.winsPrimary);
        // The secondary WINS server goes on its own line with an empty label.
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
        // Index and type are stored as qint64, so QJsonValue holds them as integers.
        o["index"] = qint64(a.index);
        o["type"] = qint64(a.type);
        o["mac"] = v.mac;
        o["vendor"] = v.vendor;
        QJsonArray addresses;
        for (qsizetype i = 0; i < v.addresses.size(); ++i) {
            // Each address becomes an object paired with its mask, which is empty where no mask
            // was found.
            addresses.append(QJsonObject{{"address", v.addresses[i]}, {"mask", v.masks[i]}});
        }
        o["addresses"] = addresses;
        o["ipv6Addresses"] = QJsonArray::fromStringList(v.ipv6Addresses);
        o["subnetMask"] = v.subnetMask;
        o["gateways"] = QJsonArray::fromStringList(v.gateways);
        o["dns"] = QJsonArray::fromStringList(v.dns);
        o["dhcpEnabled"] = a.dhcpEnabled;
        o["dhcp"] = v.dhcp;
        // This is always a two-element array, holding "None" where a server is missing.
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

namespace IpConfigText {

namespace {

// These lists are indexed directly by the raw value that the helper reports.
const char* const kRouteTypes[] = {"invalid", "other", "invalid", "local", "Remote"};
const char* const kRouteProtocols[] = {"invalid",
                                       "other",
                                       "local",
                                       "static route",
                                       "ICMP redirect",
                                       "Exterior Gateway Protocol",
                                       "Gateway-Gateway Protocol",
                                       "FuzzBall HelloSpeak",
                                       "Berkeley RIP or RIP-II",
                                       "Dual IS-IS",
                                       "ISO 9542",
                                       "Cisco IGRP",
                                       "BBN SPF IGP",
                                       "Open Shortest Path First",
                                       "Border Gateway Protocol",
                                       "InterDomain Policy Routing"};
const char* const kNeighbourTypes[] = {"invalid", "other", "invalid", "dynamic", "static"};

// N comes from the array itself, so no list needs a separate count. For example, kRouteTypes has 5
// entries: 4 gives "Remote" and 5 gives an empty string.
template <size_t N>
QString Entry(const char* const (&list)[N], uint32_t value) {
    return value < N ? QString::fromLatin1(list[value]) : QString();
}

using Counters = std::map<std::string, int64_t>;

// One numeric line of a statistics section: its label, the kernel's counter, whether a
// value above 0 is an alert. A counter the kernel does not keep reads 0.
struct CounterLine {
    const char* label;
    const char* counter;
    bool alert;
};

const CounterLine kTcpLines[] = {
    {"Minimum time-out", "RtoMin", false},
    {"Maximum time-out", "RtoMax", false},
    {"Maximum connections", "MaxConn", false},
    {"Active opens", "ActiveOpens", false},
    {"Passive opens", "PassiveOpens", false},
    {"Failed connection attempts", "AttemptFails", true},
    {"Established connections reset", "EstabResets", false},
    {"Established connections", "CurrEstab", false},
    {"Segments received", "InSegs", false},
    {"Segment sent", "OutSegs", false},
    {"Segments retransmitted", "RetransSegs", true},
    {"Incoming errors", "InErrs", true},
    {"Outgoing resets", "OutRsts", false},
};

const CounterLine kUdpLines[] = {
    {"Received datagrams", "InDatagrams", false},
    {"Datagrams no port", "NoPorts", false},
    {"Error datagrams received", "InErrors", true},
    {"Datagrams transmitted", "OutDatagrams", false},
};

// Linux keeps no count of routing discards ("Routing datagrams discarded"): 0.
const CounterLine kIpLines[] = {
    {"Default time-to-live", "DefaultTTL", false},
    {"Datagrams received", "InReceives", false},
    {"Received header errors", "InHdrErrors", true},
    {"Received address errors", "InAddrErrors", true},
    {"Datagrams forwarded", "ForwDatagrams", false},
    {"Datagrams with unknown protocol", "InUnknownProtos", false},
    {"Received datagrams discarded", "InDiscards", true},
    {"Received datagrams delivered", "InDelivers", false},
    {"Outgoing datagrams requested", "OutRequests", false},
    {"Routing datagrams discarded", "", true},
    {"Sent datagrams discarded", "OutDiscards", true},
    {"Datagrams no route", "OutNoRoutes", true},
    {"Fragmented datagrams arrive time-out", "ReasmTimeout", false},
    {"Datagrams requiring reassembly", "ReasmReqds", false},
    {"Datagrams successfully reassembled", "ReasmOKs", false},
    {"Datagrams reassembled fail", "ReasmFails", true},
    {"Datagrams  successfully fragmented", "FragOKs", false},
    {"No-fragment Datagrams failed", "FragFails", true},
    {"Fragments created", "FragCreates", false},
};

// A counter that is not in the group reads 0.
int64_t Value(const Counters& counters, const char* name) {
    const auto it = counters.find(name);
    return it != counters.end() ? it->second : 0;
}

template <size_t N>
void CounterLines(QString& text, const Counters& counters, const CounterLine (&lines)[N]) {
    // Lines come out in the table's order, each marked as an alert by ReportCounter64 according to
    // its flag.
    for (const CounterLine& line : lines) {
        ReportCounter64(text, line.label, Value(counters, line.counter), line.alert);
    }
}

// The group's counters, or nullptr when they could not be read.
const Counters* Group(const IpReportData& data, const char* name) {
    // A failed statistics read and a group missing from snmp both give nullptr, and the caller
    // prints its "Can not get" line for either.
    if (data.statisticsError) {
        return nullptr;
    }
    const auto it = data.statistics.snmp.find(name);
    return it != data.statistics.snmp.end() ? &it->second : nullptr;
}

QString Dotted(uint32_t address) {
    QString text;
    FormatAddress(address, text);
    return text;
}

void Rule(QString& text) {
    // A one-pixel horizontal rule in the report's markup.
    text += "<HR SIZE=\"1\">";
}

void AdapterLines(QString& text, const AdapterInfo& a) {
    QString value;
    Rule(text);
    // The block opens with the system name and description between two rules, before the hardware
    // and address lines.
    ReportPair(text, "Adapter Name", QString::fromStdString(a.name));
    DisplayName(&a, value);
    ReportPair(text, "Description", value);
    Rule(text);
    MacText(&a, value);
    ReportPair(text, "MAC Address", value);
    // The vendor line appears only when VendorName finds one.
    if (VendorName(&a, value)) {
        ReportPair(text, "NIC Vendor", value);
    }
    // "DHCP Enabled" here follows whether a DHCP server is known, not a.dhcpEnabled, which gates
    // only the lease lines below.
    if (DhcpServer(&a, value)) {
        ReportPair(text, "DHCP Enabled", "Yes");
        ReportPair(text, "DHCP Server", value);
    } else {
        ReportPair(text, "DHCP Enabled", "No");
    }
    QStringList list;
    AddressList(&a, list);
    for (const QString& address : list) {
        ReportPair(text, "IP Address", address);
    }
    for (const std::string& address : a.ipv6Addresses) {
        ReportPair(text, "IPv6 Address", QString::fromStdString(address));
    }
    ReportPair(text, "Subnet Mask", QString::fromStdString(a.currentAddress.mask));
    GatewayList(&a, list);
    for (const QString& gateway : list) {
        ReportPair(text, "Default Gateway", gateway);
    }
    bool autoconfigEnabled = false, autoconfigActive = false;
    list.clear();
    // The autoconfiguration flags and servers appear only when DnsServers returns true.
    if (DnsServers(&a, list, autoconfigEnabled, autoconfigActive)) {
        ReportPair(text, "Auto Configuration Enabled", autoconfigEnabled ? "Yes" : "No");
        ReportPair(text, "Auto Configuration Active", autoconfigActive ? "Yes" : "No");
        for (const QString& server : list) {
            ReportPair(text, "DNS Servers", server);
        }
    }
    if (PrimaryWins(&a, value)) {
        ReportPair(text, "WINS Server", value);
        SecondaryWins(&a, value);
        ReportPair(text, "WINS Server 2", value);
    } else {
        ReportPair(text, "WINS Server", "No");
    }
    if (a.dhcpEnabled) {
        ReportPair(text, "Lease Obtained", LeaseTimeText(a.leaseObtained));
        ReportPair(text, "Lease Expires", LeaseTimeText(a.leaseExpires));
    }
}

void TcpSection(QString& text, const IpReportData& data) {
    ReportSection(text, "TCP Statistics");
    const Counters* tcp = Group(data, "Tcp");
    if (tcp == nullptr) {
        ReportLine(text, "Can not get TCP Statistics");
        return;
    }
    static const char* const kAlgorithms[] = {"Constant Time-out", "MIL-STD-1778", "Van Jacobson"};
    const int64_t algorithm = Value(*tcp, "RtoAlgorithm");
    // RtoAlgorithm values 2 to 4 map onto the three names: 4 gives kAlgorithms[2], "Van Jacobson".
    // Any other value, including the 0 of a missing counter, gives "Others".
    ReportPair(text, "Time-out algorithm", algorithm >= 2 && algorithm <= 4 ? kAlgorithms[algorithm - 2] : "Others");
    CounterLines(text, *tcp, kTcpLines);
    // This count comes from the statistics' own field, not from the Tcp group.
    ReportCounter64(text, "Cumulative connections", data.statistics.tcpConnections, false);
}

void UdpSection(QString& text, const IpReportData& data) {
    ReportSection(text, "UDP Statistics");
    const Counters* udp = Group(data, "Udp");
    if (udp == nullptr) {
        ReportLine(text, "Can not get UDP Statistics");
        return;
    }
    CounterLines(text, *udp, kUdpLines);
    ReportCounter64(text, "Entries in UDP listener table", data.statistics.udpEndpoints, false);
}

void IpSection(QString& text, const IpReportData& data) {
    ReportSection(text, "IP Statistics");
    const Counters* ip = Group(data, "Ip");
    if (ip == nullptr) {
        ReportLine(text, "Can not get IP Statistics");
        return;
    }
    // Only a Forwarding value of exactly 1 reads "Enabled". A missing counter reads 0 and shows
    // "Disabled".
    ReportPair(text, "IP forwarding", Value(*ip, "Forwarding") == 1 ? "Enabled" : "Disabled");
    CounterLines(text, *ip, kIpLines);
    ReportCounter64(text, "Network interfaces count", data.statistics.interfaces, false);
    // These two counts are the sizes of the tables read with the report, so a table with no rows
    // counts 0.
    ReportCounter64(text, "IP addresses associated", int64_t(data.addresses.size()), false);
    ReportCounter64(text, "Routes in IP routing table", int64_t(data.routes.size()), false);
}

void RouteSection(QString& text, const IpReportData& data) {
    ReportSection(text, "IP Routing Table");
    // An empty route table, whether it failed to read or truly has no rows, prints the failure
    // line and no entries.
    if (data.routes.empty()) {
        ReportLine(text, "Can not get IP Routing Table");
        return;
    }
    const size_t count = data.routes.size();
    for (size_t k = 0; k < count; ++k) {
        const IpHelper::RouteRow& r = data.routes[k];
        // Rules go between entries and after each heading, so the section neither starts nor ends
        // with a bare rule from this loop.
        if (k > 0) {
            Rule(text);
        }
        // Entries are numbered from 1. For example, the third of 12 routes reads "Route Entry: 3
        // of 12".
        ReportLine(text, QString::asprintf("Route Entry: %zu of %zu", k + 1, count));
        Rule(text);
        ReportCounter(text, "Interface index", r.interfaceIndex, false, "0x%X");
        ReportPair(text, "Network Destination", Dotted(r.destination));
        ReportPair(text, "Netmask", Dotted(r.mask));
        // The first address row on the route's interface supplies the interface IP and reassembly
        // size. With no matching row, both lines are left out.
        for (const IpHelper::AddressRow& a : data.addresses) {
            if (a.interfaceIndex == r.interfaceIndex) {
                ReportPair(text, "Interface IP", Dotted(a.address));
                ReportCounter(text, "Received datagrams max reassembly size", a.reassemblySize, false);
                break;
            }
        }
        ReportCounter(text, "Multi-path route conditions", r.policy, false);
        ReportPair(text, "Gateway", Dotted(r.gateway));
        // A type with no name in kRouteTypes leaves the line out rather than printing an empty
        // value.
        if (const QString type = RouteTypeText(r.type); !type.isEmpty()) {
            ReportPair(text, "Route type", type);
        }
        if (const QString protocol = RouteProtocolText(r.protocol); !protocol.isEmpty()) {
            ReportPair(text, "Protocol generated route", protocol);
        }
        ReportCounter(text, "Age of route", r.age, false);
        ReportCounter(text, "Autonomous system number of next hop", r.nextHopAs, false);
        static const char* const kMetrics[] = {"Protocol-specific metric1", "Protocol-specific metric2",
                                               "Protocol-specific metric3", "Protocol-specific metric4",
                                               "Protocol-specific metric5"};
        // The five metrics print in order under fixed labels, whatever their values.
        for (int m = 0; m < 5; ++m) {
            ReportCounter(text, kMetrics[m], r.metric[m], false);
        }
    }
}

void ArpSection(QString& text, const IpReportData& data) {
    ReportSection(text, "ARP Cache");
    // As with routes, an empty neighbour table prints the failure line.
    if (data.neighbours.empty()) {
        ReportLine(text, "Can not get ARP Cache");
        return;
    }
    const size_t count = data.neighbours.size();
    for (size_t k = 0; k < count; ++k) {
        const IpHelper::NeighbourRow& n = data.neighbours[k];
        if (k > 0) {
            Rule(text);
        }
        ReportLine(text, QString::asprintf("ARP Cache Entry: %zu of %zu", k + 1, count));
        Rule(text);
        ReportCounter(text, "Index", n.interfaceIndex, false, "0x%X");
        ReportPair(text, "IP", Dotted(n.address));
        uint8_t mac[6] = {};
        // The buffer starts zeroed and at most 6 bytes are copied. A 4-byte address ends in two
        // zero bytes, and a longer one is cut to its first 6.
        std::copy_n(n.mac.begin(), std::min<size_t>(n.mac.size(), 6), mac);
        ReportPair(text, "MAC Address", MacToText(mac));
        if (const QString type = NeighbourTypeText(n.type); !type.isEmpty()) {
            ReportPair(text, "Type", type);
        }
    }
}

}  // namespace

QString RouteTypeText(uint32_t type) {
    // These three names expose the same lookups the report uses.
    return Entry(kRouteTypes, type);
}

QString RouteProtocolText(uint32_t protocol) {
    return Entry(kRouteProtocols, protocol);
}

QString NeighbourTypeText(uint32_t type) {
    return Entry(kNeighbourTypes, type);
}

// The page is built in a fixed order: heading, host name, one block per adapter, then TCP, UDP,
// IP, routes and ARP. Every later section handles its own failure, so the page always has every
// section and its end.
void Report(QString& text, const IpReportData& data, const QDateTime& now) {
    ReportBegin(text, "IP Report", now);
    ReportSection(text, "IP Configuration");
    ReportPair(text, "Host Name", data.hostName);
    for (const AdapterInfo& a : data.adapters) {
        AdapterLines(text, a);
    }
    TcpSection(text, data);
    UdpSection(text, data);
    IpSection(text, data);
    RouteSection(text, data);
    ArpSection(text, data);
    ReportEnd(text);
}

}  // namespace IpConfigText
