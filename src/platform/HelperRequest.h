#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "RouteChanges.h"
#include "SocketReset.h"

// How the program and corvinet-helper talk: the helper's command line (built here by the
// program, parsed here by the helper, so both read one grammar) and its one-line answer on
// standard output. Every value is checked before the helper acts: dotted IPv4 addresses,
// contiguous masks, decimal numbers in range, ports 1 to 65535.
//
//   route add|delete DEST MASK GATEWAY INDEX METRIC
//   route change DEST MASK GATEWAY INDEX METRIC  NEW-DEST NEW-MASK NEW-GATEWAY NEW-INDEX NEW-METRIC
//   socket destroy ipv4|ipv6 LOCAL-ADDRESS LOCAL-PORT REMOTE-ADDRESS REMOTE-PORT
//
// Answer: "ok", "system N" (an errno value) or "documented N".
// No Qt here: the helper links none.
namespace HelperRequest {

struct Route {
    enum class Action { Add, Change, Delete } action = Action::Add;
    Ipv4Route route;
    Ipv4Route changed;  // Change only: what `route` becomes
};

struct Socket {
    SocketReset::Ends ends;  // a TCP connection
};

using Request = std::variant<Route, Socket>;

std::vector<std::string> Arguments(const Request& request);
// The request that `arguments` spell, or why not (for the helper's usage message).
std::optional<Request> Parse(const std::vector<std::string>& arguments, std::string& why);

// The answer for an errno value (0: done).
std::string Answer(int errnoValue);

}  // namespace HelperRequest
