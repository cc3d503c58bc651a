#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "IntSetting.h"
#include "ScanFinding.h"

class ServerGroupCache;

// One file server that answered a NetBIOS node status query.
struct ServerScanRow {
    QString name;          // "\\" and the NetBIOS computer name
    QString group;         // its workgroup or domain; may be empty
    uint32_t address = 0;  // IPv4, network byte order
};

// Scan File Server's settings: the range boxes share IP Scan's history lists under keys
// of their own.
struct ServerScanSettings {
    static inline const IntSetting RemoveCachedName{"Options", "ScanRemoveCachedName", 0};
    static inline const IntSetting Timeout{"Options", "ScanNetTimeout", 15};

    static constexpr int kMinTimeout = 0;
    static constexpr int kMaxTimeout = 3000;

    static inline const char kFirstSection[] = "SubnetIPList1";
    static inline const char kFirstSelection[] = "ScanNetSel1";
    static inline const char kLastSection[] = "SubnetIPList2";
    static inline const char kLastSelection[] = "ScanNetSel2";
    static constexpr int kHistorySize = 100;
};

// What Scan File Server and `corvinet share scan` do with the answers, without widgets:
// the rows they show and how the chosen rows go into the server cache.
namespace ServerScanEngine {

inline constexpr char kNoAddress[] = "Can not scan the network without IP address!";
inline constexpr char kInvalidAddress[] = "Can not scan the network with invalid IP address!";

// The row of an answer; nothing when the host gave no computer name (an answer that
// could not be read, or not the one asked for).
std::optional<ServerScanRow> RowOf(const ScanFinding& finding);

// The row's address in dotted decimal.
QString AddressText(const ServerScanRow& row);

struct Outcome {
    bool save = false;  // "Server.txt" is to be written: at least one row was chosen
    QString chosen;     // the name of the one chosen row; empty when not exactly one
};

// OK on the rows `chosen`: with `clearCached` the cache is emptied first; each row's name
// in upper case becomes a server key (empty workgroup when new), and a row with a group
// sets the key's workgroup. A row whose name the file could not carry is left out.
Outcome Apply(ServerGroupCache& cache, const std::vector<ServerScanRow>& chosen, bool clearCached);

// `corvinet share scan`'s lines: Name, Group, IP Address separated by tabs, outside text
// made printable.
QString Lines(const std::vector<ServerScanRow>& rows);
// The rows as a JSON array of {"name", "group", "ip"} objects.
QByteArray Json(const std::vector<ServerScanRow>& rows);

}  // namespace ServerScanEngine
