/*
 * Builds and parses the helper's command line and its one-line answer using Qt types. Arguments
 * turns a route or socket request into words. Parse, run by the helper, checks each word with the
 * local parsers and either rebuilds the request or fills `why`. Answer and ParseAnswer carry the
 * result back as "ok", "system N" or "documented N".
 */
#include "HelperProtocol.h"

#include <arpa/inet.h>

#include <cerrno>
#include <climits>

namespace HelperProtocol {

namespace {

// Formats an address already in network byte order, as RouteRow stores it; the zeroed buffer
// yields an empty string if inet_ntop writes nothing.
QString Dotted(uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &networkOrder, text, sizeof text);
    return QString::fromLatin1(text);
}

// The five route words in grammar order: destination, mask, gateway, interface index, and only the
// first metric.
QStringList RouteFields(const IpHelper::RouteRow& r) {
    return {Dotted(r.destination), Dotted(r.mask), Dotted(r.gateway), QString::number(r.interfaceIndex),
            QString::number(r.metric[0])};
}

bool ParseIpv4(const QString& text, uint32_t& networkOrder) {
    return inet_pton(AF_INET, text.toLatin1().constData(), &networkOrder) == 1;
}

bool ParseMask(const QString& text, uint32_t& networkOrder) {
    if (!ParseIpv4(text, networkOrder)) {
        return false;
    }
    const uint32_t hostBits = ~ntohl(networkOrder);
    return (hostBits & (hostBits + 1)) == 0;  // ones, then zeros
}

// A decimal number of digits only (no sign, no blanks, no 0x) up to `max`.
bool ParseNumber(const QString& text, uint64_t max, uint64_t& value) {
    // The digit loop rejects anything but 0 to 9 before toULongLong converts, and `ok` comes back
    // false when twenty digits still overflow 64 bits.
    if (text.isEmpty() || text.size() > 20) {
        return false;
    }
    for (QChar c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    bool ok = false;
    value = text.toULongLong(&ok);
    return ok && value <= max;
}

// On the first bad field it sets `why` and returns false, leaving `route` partly written. The
// index is capped at INT_MAX and the metric at UINT32_MAX.
bool ParseRoute(const QStringList& fields, IpHelper::RouteRow& route, QString& why) {
    uint64_t index = 0;
    uint64_t metric = 0;
    if (!ParseIpv4(fields[0], route.destination) || !ParseIpv4(fields[2], route.gateway)) {
        why = "not a dotted IPv4 address";
    } else if (!ParseMask(fields[1], route.mask)) {
        why = "not a network mask";
    } else if (!ParseNumber(fields[3], INT_MAX, index)) {
        why = "not an interface index";
    } else if (!ParseNumber(fields[4], UINT32_MAX, metric)) {
        why = "not a metric";
    } else {
        route.interfaceIndex = uint32_t(index);
        route.metric[0] = uint32_t(metric);
        return true;
    }
    return false;
}

// For IPv4, inet_pton writes only the first four of the sixteen bytes. Port 0 is refused like a
// malformed port, so ports run from 1 to 65535.
bool ParseEndpoint(const QString& address, const QString& port, SocketTable::Family family,
                   std::array<uint8_t, 16>& addressBytes, uint16_t& portNumber, QString& why) {
    const int af = family == SocketTable::Family::Ipv6 ? AF_INET6 : AF_INET;
    uint64_t value = 0;
    if (inet_pton(af, address.toLatin1().constData(), addressBytes.data()) != 1) {
        why = "not an address";
        return false;
    }
    if (!ParseNumber(port, 65535, value) || value == 0) {
        why = "not a port";
        return false;
    }
    portNumber = uint16_t(value);
    return true;
}

}  // namespace

QStringList Arguments(const RouteRequest& request) {
    switch (request.action) {
        case RouteRequest::Action::Add:
            return QStringList{"route", "add"} + RouteFields(request.route);
        case RouteRequest::Action::Delete:
            return QStringList{"route", "delete"} + RouteFields(request.route);
        case RouteRequest::Action::Change:
            return QStringList{"route", "change"} + RouteFields(request.route) + RouteFields(request.changed);
    }
    return {};
}

QStringList Arguments(const SocketRequest& request) {
    const SocketTable::Row& row = request.row;
    // Seven words, in the order Parse reads them back: family, local address and port, remote
    // address and port.
    const bool v6 = row.family == SocketTable::Family::Ipv6;
    char local[INET6_ADDRSTRLEN] = {};
    char remote[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, row.localAddress.data(), local, sizeof local);
    inet_ntop(v6 ? AF_INET6 : AF_INET, row.remoteAddress.data(), remote, sizeof remote);
    return {"socket",
            "destroy",
            v6 ? "ipv6" : "ipv4",
            QString::fromLatin1(local),
            QString::number(row.localPort),
            QString::fromLatin1(remote),
            QString::number(row.remotePort)};
}

// Dispatch uses only the word count and the leading words, so any other shape, such as "route
// change" with five fields, is an unknown request.
std::optional<Request> Parse(const QStringList& a, QString& why) {
    if (a.size() == 7 && a[0] == "route" && (a[1] == "add" || a[1] == "delete")) {
        RouteRequest request;
        request.action = a[1] == "add" ? RouteRequest::Action::Add : RouteRequest::Action::Delete;
        if (ParseRoute(a.mid(2, 5), request.route, why)) {
            return request;
        }
        return std::nullopt;
    }
    if (a.size() == 12 && a[0] == "route" && a[1] == "change") {
        RouteRequest request;
        request.action = RouteRequest::Action::Change;
        // The second route is parsed only if the first succeeded, so `why` names the first bad
        // field.
        if (ParseRoute(a.mid(2, 5), request.route, why) && ParseRoute(a.mid(7, 5), request.changed, why)) {
            return request;
        }
        return std::nullopt;
    }
    if (a.size() == 7 && a[0] == "socket" && a[1] == "destroy" && (a[2] == "ipv4" || a[2] == "ipv6")) {
        SocketRequest request;
        SocketTable::Row& row = request.row;
        // Only established TCP connections are reset, so protocol and state are fixed here rather
        // than read from the arguments.
        row.protocol = SocketTable::Protocol::Tcp;
        row.family = a[2] == "ipv6" ? SocketTable::Family::Ipv6 : SocketTable::Family::Ipv4;
        row.state = SocketTable::kEstablished;
        // No cookie: the kernel finds the connection by its addresses and ports alone.
        row.cookie = ~uint64_t(0);
        if (ParseEndpoint(a[3], a[4], row.family, row.localAddress, row.localPort, why) &&
            ParseEndpoint(a[5], a[6], row.family, row.remoteAddress, row.remotePort, why)) {
            return request;
        }
        return std::nullopt;
    }
    why = "unknown request";
    return std::nullopt;
}

QString Answer(const Error& error) {
    switch (error.domain()) {
        case Error::Domain::None:
            return "ok";
        case Error::Domain::System:
            return QString("system %1").arg(error.code());
        case Error::Domain::Documented:
            return QString("documented %1").arg(uint32_t(error.code()));
    }
    return {};
}

Error ParseAnswer(const QString& answer) {
    const QStringList words = answer.trimmed().split(' ');
    uint64_t code = 0;
    if (words.size() == 1 && words[0] == "ok") {
        return {};
    }
    // Zero is refused because it would read as success, and the INT_MAX cap keeps the code within
    // an int. Any other answer, including an empty one, becomes EPROTO.
    if (words.size() == 2 && ParseNumber(words[1], INT_MAX, code) && code != 0) {
        if (words[0] == "system") {
            return Error::System(int(code));
        }
        if (words[0] == "documented") {
            return Error::Documented(uint32_t(code));
        }
    }
    return Error::System(EPROTO);
}

}  // namespace HelperProtocol
