#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "AdapterInfo.h"
#include "Error.h"

// The fields of one adapter record as the tools show them. Each returns false and
// leaves an empty text when the value is absent or the record is nullptr.

// Current address and its mask; false when there is none or it is "0.0.0.0".
bool CurrentAddress(const AdapterInfo* adapter, QString& address, QString& mask);
// The current address first, then every address of the list, each once.
bool AddressList(const AdapterInfo* adapter, QStringList& addresses);
// Every gateway address, each once.
bool GatewayList(const AdapterInfo* adapter, QStringList& gateways);
// "%02X-...-%02X"; false when all six bytes are zero.
bool MacText(const AdapterInfo* adapter, QString& text);
bool VendorName(const AdapterInfo* adapter, QString& vendor);
// Only when DHCP is enabled.
bool DhcpServer(const AdapterInfo* adapter, QString& server);
// Only when the adapter has WINS.
bool PrimaryWins(const AdapterInfo* adapter, QString& server);
bool SecondaryWins(const AdapterInfo* adapter, QString& server);
bool AdapterName(const AdapterInfo* adapter, QString& name);
// The name the user gave the adapter: the registry's "Comm\\<adapter>" value
// "DisplayName" when set, else the interface alias.
bool DisplayName(const AdapterInfo* adapter, QString& name);
// "%02d:%02d:%02d %02d/%02d/%d" (hour, minute, second, month, day, year; local time).
bool LeaseObtained(const AdapterInfo* adapter, QString& text);
bool LeaseExpires(const AdapterInfo* adapter, QString& text);
// The index as "%#x".
bool IndexText(const AdapterInfo* adapter, QString& text);

// Adds the adapter's DNS servers to `servers` (each once, in the system's order; none
// that is already there) and gives its two autoconfiguration flags; false when the
// per-adapter data cannot be read.
bool DnsServers(const AdapterInfo* adapter, QStringList& servers, bool& autoconfigEnabled, bool& autoconfigActive);

// Gives back or renews the adapter's DHCP lease. False on failure, with the error in
// `error` when asked for.
bool ReleaseAddress(const AdapterInfo* adapter, Error* error = nullptr);
bool RenewAddress(const AdapterInfo* adapter, Error* error = nullptr);

// The lease time text of a time_t, as LeaseObtained and LeaseExpires write it.
QString LeaseTimeText(time_t time);
