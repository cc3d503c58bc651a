/*
 * Writes and reads the helper's command line using plain standard strings. Arguments spells a
 * Route or Socket request as words. Parse checks each word by hand and rebuilds the request, or
 * names the first bad field in `why`. Answer turns the helper's errno result into the reply line.
 */
#include "HelperRequest.h"

#include <arpa/inet.h>

#include <climits>
#include <cstdint>

namespace HelperRequest {

namespace {

// Serves both families; the buffer is sized for IPv6, the longer text, and is zeroed so a failed
// conversion yields an empty string.
std::string Text(int family, const void* address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family, address, text, sizeof text);
    return text;
}

// Appends the five route words in grammar order; addresses are formatted from network order as
// stored.
void AppendRoute(std::vector<std::string>& a, const Ipv4Route& r) {
    a.insert(a.end(), {Text(AF_INET, &r.destination), Text(AF_INET, &r.mask), Text(AF_INET, &r.gateway),
                       std::to_string(r.interfaceIndex), std::to_string(r.metric)});
}

// A decimal number of digits only (no sign, no blanks, no 0x) up to `max`.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
    // Ten digits keep the running sum far inside 64 bits and still admit UINT32_MAX, 4294967295,
    // for the metric.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + uint64_t(c - '0');
    }
    return value <= max;
}

// `fields` points at five consecutive words. Parse checks the argument count first, so fields[0]
// to fields[4] exist.
bool ParseRoute(const std::string* fields, Ipv4Route& route, std::string& why) {
    uint64_t index = 0;
    uint64_t metric = 0;
    if (inet_pton(AF_INET, fields[0].c_str(), &route.destination) != 1 ||
        inet_pton(AF_INET, fields[2].c_str(), &route.gateway) != 1) {
        why = "not a dotted IPv4 address";
    } else if (inet_pton(AF_INET, fields[1].c_str(), &route.mask) != 1 || RouteChanges::PrefixOfMask(route.mask) < 0) {
        why = "not a network mask";
    } else if (!ParseNumber(fields[3], INT_MAX, index)) {
        why = "not an interface index";
    } else if (!ParseNumber(fields[4], UINT32_MAX, metric)) {
        why = "not a metric";
    } else {
        route.interfaceIndex = uint32_t(index);
        route.metric = uint32_t(metric);
        return true;
    }
    return false;
}

// An IPv4 address fills four of the sixteen bytes. Port 0 is refused, so ports run from 1 to
// 65535.
bool ParseEnd(const std::string& address, const std::string& port, bool ipv6, std::array<uint8_t, 16>& bytes,
              uint16_t& number, std::string& why) {
    uint64_t value = 0;
    if (inet_pton(ipv6 ? AF_INET6 : AF_INET, address.c_str(), bytes.data()) != 1) {
        why = "not an address";
        return false;
    }
    if (!ParseNumber(port, 65535, value) || value == 0) {
        why = "not a port";
        return false;
    }
    number = uint16_t(value);
    return true;
}

}  // namespace

std::vector<std::string> Arguments(const Request& request) {
    std::vector<std::string> a;
    if (const auto* r = std::get_if<Route>(&request)) {
        a = {"route", r->action == Route::Action::Add      ? "add"
                      : r->action == Route::Action::Change ? "change"
                                                           : "delete"};
        AppendRoute(a, r->route);
        if (r->action == Route::Action::Change) {
            AppendRoute(a, r->changed);
        }
        return a;
    }
    // A request that is not a Route holds a Socket, so std::get cannot throw here.
    const SocketReset::Ends& e = std::get<Socket>(request).ends;
    const int family = e.ipv6 ? AF_INET6 : AF_INET;
    return {"socket",
            "destroy",
            e.ipv6 ? "ipv6" : "ipv4",
            Text(family, e.localAddress.data()),
            std::to_string(e.localPort),
            Text(family, e.remoteAddress.data()),
            std::to_string(e.remotePort)};
}

std::optional<Request> Parse(const std::vector<std::string>& a, std::string& why) {
    if (a.size() == 7 && a[0] == "route" && (a[1] == "add" || a[1] == "delete")) {
        Route request;
        request.action = a[1] == "add" ? Route::Action::Add : Route::Action::Delete;
        if (ParseRoute(&a[2], request.route, why)) {
            return request;
        }
        return std::nullopt;
    }
    if (a.size() == 12 && a[0] == "route" && a[1] == "change") {
        Route request;
        request.action = Route::Action::Change;
        // Short-circuiting keeps `why` on the first route's fault when it has one.
        if (ParseRoute(&a[2], request.route, why) && ParseRoute(&a[7], request.changed, why)) {
            return request;
        }
        return std::nullopt;
    }
    if (a.size() == 7 && a[0] == "socket" && a[1] == "destroy" && (a[2] == "ipv4" || a[2] == "ipv6")) {
        Socket request;
        SocketReset::Ends& e = request.ends;
        e.ipv6 = a[2] == "ipv6";
        if (ParseEnd(a[3], a[4], e.ipv6, e.localAddress, e.localPort, why) &&
            ParseEnd(a[5], a[6], e.ipv6, e.remoteAddress, e.remotePort, why)) {
            return request;
        }
        return std::nullopt;
    }
    why = "unknown request";
    return std::nullopt;
}

// Only the "system N" form is produced here; 0 is the one value that becomes "ok".
std::string Answer(int errnoValue) {
    return errnoValue == 0 ? "ok" : "system " + std::to_string(errnoValue);
}

}  // namespace HelperRequest
