#pragma once

#include <QStringList>
#include <optional>
#include <variant>

#include "Error.h"
#include "IpHelper.h"
#include "SocketTable.h"

// How the program and corvinet-helper talk: the helper's command line (built here by
// the program, parsed here by the helper, so both read one grammar) and its one-line
// answer on standard output. Every value is checked before the helper acts: dotted
// IPv4 addresses, contiguous masks, decimal numbers in range, ports 1 to 65535.
//
//   route add|delete DEST MASK GATEWAY INDEX METRIC
//   route change DEST MASK GATEWAY INDEX METRIC  NEW-DEST NEW-MASK NEW-GATEWAY NEW-INDEX NEW-METRIC
//   socket destroy ipv4|ipv6 LOCAL-ADDRESS LOCAL-PORT REMOTE-ADDRESS REMOTE-PORT
//
// Answer: "ok", "system N" (an errno value) or "documented N".
namespace HelperProtocol {

struct RouteRequest {
    enum class Action { Add, Change, Delete } action = Action::Add;
    IpHelper::RouteRow route;
    IpHelper::RouteRow changed;  // Change only: what `route` becomes
};

struct SocketRequest {
    SocketTable::Row row;  // TCP; the four addresses and ports, any socket of them
};

using Request = std::variant<RouteRequest, SocketRequest>;

QStringList Arguments(const RouteRequest& request);
QStringList Arguments(const SocketRequest& request);
// The request that `arguments` spell, or why not (for the helper's usage message).
std::optional<Request> Parse(const QStringList& arguments, QString& why);

QString Answer(const Error& error);
// The error an answer reports; an answer that is none is EPROTO.
Error ParseAnswer(const QString& answer);

}  // namespace HelperProtocol
