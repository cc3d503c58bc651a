#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "AdapterInfo.h"
#include "IpConfigEngine.h"

class QDateTime;

// The texts of the IP Config tool: what the page and the command show for each adapter.
namespace IpConfigText {

// One adapter's fields as the page shows them. An address, gateway or DNS server of
// "0.0.0.0" is left out; a missing DHCP server shows "Not Enabled", a missing WINS
// server "None".
struct AdapterView {
    QString name;
    QString displayName;
    QString mac;
    QString vendor;
    QStringList addresses;  // each with its mask at the same place in masks
    QStringList masks;
    QStringList ipv6Addresses;  // shown after the IPv4 addresses
    QString subnetMask;
    QStringList gateways;
    QStringList dns;
    QString dhcp;
    QString winsPrimary;
    QString winsSecondary;
    QString leaseObtained;  // empty when DHCP is off
    QString leaseExpires;
};

AdapterView ViewOf(const AdapterInfo& adapter);

// Why Release (or, with `renew`, Renew) did nothing on `adapter`: its network manager
// reaches the DHCP lease only by disconnecting the whole adapter (IpHelper's
// kErrorWholeAdapter). The page asks DisconnectQuestion then, the command says this.
QString OnlyByDisconnecting(const QString& adapter, bool renew);
QString DisconnectQuestion(const QString& adapter, bool renew);

// The command's listing: one block of labelled lines per adapter, every value made
// printable on a terminal (TerminalText).
QString Lines(const std::vector<AdapterInfo>& adapters);
// The same as a JSON array, with the raw lease times beside their texts.
QByteArray Json(const std::vector<AdapterInfo>& adapters);

// The whole IP report page ("IP Report"): the adapters' configuration, the TCP, UDP and
// IP counters, the routing table and the ARP cache.
void Report(QString& text, const IpReportData& data, const QDateTime& now);

// The names the report gives a route's type and protocol and a neighbour's type; empty
// for a value the lists have no entry for (the line is left out then).
QString RouteTypeText(uint32_t type);
QString RouteProtocolText(uint32_t protocol);
QString NeighbourTypeText(uint32_t type);

}  // namespace IpConfigText
