/*
 * Refresh joins the route table, the address table and the adapter list into rows sorted by the
 * destination's text. The static functions turn typed fields into a checked Request and then into
 * calls on Platform::Ip(). Create, ChangeMatching and RemoveAll run on whichever thread calls
 * Send. Each returns an Outcome whose messages are in display order, and tableChanged is set once
 * any system call succeeds. Known error codes get the page's own texts; any other error travels as
 * an Error, so the system's text is shown.
 */
#include "RouteEditEngine.h"

#include <algorithm>
#include <unordered_map>

#include "AddressText.h"
#include "IpHelper.h"
#include "Platform.h"
#include "RouteEditText.h"

namespace {

using Message = RouteEditEngine::Message;
using Field = RouteEditEngine::Field;

Message Stop(const QString& text, Field focus = Field::None) {
    return {text, {}, UiServices::Icon::Error, focus};
}

Message SystemText(const Error& error) {
    return {{}, error, UiServices::Icon::Error, Field::None};
}

// The leading digits of `text` from `from` on, in `base`.
uint32_t LeadingNumber(const QString& text, qsizetype from, int base) {
    // HexValue is negative for a character that is not a hex digit, so the run stops at the first
    // character that is not a digit of base. Example: "12ms" in base 10 gives 12, and "0x1Fz" read
    // from 2 in base 16 gives 31. An empty run, or one too large for 32 bits, makes toUInt fail,
    // and it then returns 0.
    qsizetype end = from;
    while (end < text.size() && HexValue(text[end]) >= 0 && HexValue(text[end]) < base) {
        ++end;
    }
    return text.mid(from, end - from).toUInt(nullptr, base);
}

using Outcome = RouteEditEngine::Outcome;

Outcome Create(const IpHelper::RouteRow& route) {
    const Error e = Platform::Ip().CreateRoute(route);
    // A successful create changes the table and adds no message.
    if (!e) {
        return {{}, true};
    }
    if (e.Is(IpHelper::kErrorInvalidParameter)) {
        return {{Stop(RouteEditText::kCreateInvalidParameter)}, false};
    }
    if (e.Is(IpHelper::kErrorNotSupported)) {
        return {{Stop(RouteEditText::kCreateNotSupported)}, false};
    }
    return {{SystemText(e)}, false};
}

// Every route to the destination, mask and gateway of `wanted` gets its interface index
// and metric where those are not 0.
Outcome ChangeMatching(const IpHelper::RouteRow& wanted) {
    IpHelper& ip = Platform::Ip();
    std::vector<IpHelper::RouteRow> routes;
    if (Error e = ip.GetRouteTable(routes)) {
        return {{SystemText(e)}, false};
    }
    Outcome outcome;
    bool matched = false;
    for (const IpHelper::RouteRow& old : routes) {
        // A route matches only when all three values are equal. Routes that differ only in index
        // or metric all match, and each match adds its own message.
        if (old.destination != wanted.destination || old.mask != wanted.mask || old.gateway != wanted.gateway) {
            continue;
        }
        matched = true;
        IpHelper::RouteRow changed = old;
        if (wanted.metric[0] != 0) {
            changed.metric[0] = wanted.metric[0];
        }
        if (wanted.interfaceIndex != 0) {
            changed.interfaceIndex = wanted.interfaceIndex;
        }
        const Error e = ip.SetRoute(old, changed);
        if (!e) {
            outcome.messages.push_back({RouteEditText::kChanged, {}, UiServices::Icon::Information, Field::None});
            outcome.tableChanged = true;
        } else if (e.Is(IpHelper::kErrorInvalidParameter)) {
            outcome.messages.push_back(Stop(RouteEditText::kChangeInvalidParameters));
        } else {
            outcome.messages.push_back(SystemText(e));
        }
    }
    // One failure message is added only when nothing matched. When matches were found but all
    // failed, only their own errors are reported.
    if (!matched) {
        outcome.messages.push_back(Stop(RouteEditText::kNoMatchingEntry));
    }
    return outcome;
}

Outcome RemoveAll(uint32_t destination) {
    IpHelper& ip = Platform::Ip();
    std::vector<IpHelper::RouteRow> routes;
    if (Error e = ip.GetRouteTable(routes)) {
        return {{SystemText(e)}, false};
    }
    Outcome outcome;
    bool matched = false;
    for (const IpHelper::RouteRow& route : routes) {
        if (route.destination != destination) {
            continue;
        }
        matched = true;
        // Each match is deleted on its own, so one failure does not stop the rest.
        if (const Error e = ip.DeleteRoute(route)) {
            outcome.messages.push_back(SystemText(e));
        } else {
            outcome.tableChanged = true;
        }
    }
    // An empty table gives no "not in table" message, so Remove on an empty table returns no
    // messages and tableChanged false.
    if (!matched && !routes.empty()) {
        outcome.messages.push_back(Stop(RouteEditText::kNotInTable));
    }
    return outcome;
}

}  // namespace

Error RouteEditEngine::Refresh() {
    // Cleared first, so a failed route-table read leaves the rows empty.
    rows_.clear();
    IpHelper& ip = Platform::Ip();
    std::vector<IpHelper::RouteRow> routes;
    if (Error e = ip.GetRouteTable(routes)) {
        return e;
    }
    // Without addresses or adapters the routes still show, with 0.0.0.0 and empty columns.
    std::vector<IpHelper::AddressRow> addresses;
    ip.GetAddressTable(addresses);
    Error ignored;
    adapters_.Refresh(ignored);

    // The first address of each interface, and the first adapter with each current
    // address: looked up once, not once per route.
    std::unordered_map<uint32_t, uint32_t> addressOfInterface;
    for (const IpHelper::AddressRow& a : addresses) {
        addressOfInterface.emplace(a.interfaceIndex, a.address);
    }
    std::unordered_map<uint32_t, const AdapterInfo*> adapterOfAddress;
    for (const AdapterInfo& adapter : adapters_.Adapters()) {
        const uint32_t current = ParseAddress(QString::fromStdString(adapter.currentAddress.address));
        // Those two values never become keys, so a route whose interface address is either of them
        // gets no adapter.
        if (current != 0 && current != 0xFFFFFFFF) {
            adapterOfAddress.emplace(current, &adapter);
        }
    }

    std::vector<std::pair<QString, RouteListRow>> sorted;
    sorted.reserve(routes.size());
    for (const IpHelper::RouteRow& route : routes) {
        RouteListRow row;
        row.route = route;
        if (auto it = addressOfInterface.find(route.interfaceIndex); it != addressOfInterface.end()) {
            row.interfaceAddress = it->second;
        }
        if (auto it = adapterOfAddress.find(row.interfaceAddress); it != adapterOfAddress.end()) {
            row.adapter = it->second;
        }
        // The sort key is worked out once per row instead of in every comparison.
        sorted.emplace_back(RouteEditText::DestinationText(row), row);
    }
    // The list keeps its rows in the text order of the destination; equal ones stay in
    // the table's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rows_.reserve(sorted.size());
    for (auto& entry : sorted) {
        rows_.push_back(entry.second);
    }
    return {};
}

uint32_t RouteEditEngine::ReadNumber(const QString& text) {
    // Example: " 0X1A " trims to "0X1A" and reads as 26, "12ms" reads as 12, and "abc" reads as 0.
    const QString t = text.trimmed();
    if (t.startsWith("0x", Qt::CaseInsensitive)) {
        return LeadingNumber(t, 2, 16);
    }
    return LeadingNumber(t, 0, 10);
}

std::optional<Message> RouteEditEngine::Validate(const Fields& fields) {
    if (fields.destination.isEmpty()) {
        return Stop(RouteEditText::kEnterDestination, Field::Destination);
    }
    if (fields.netmask.isEmpty()) {
        return Stop(RouteEditText::kEnterNetmask, Field::Netmask);
    }
    if (fields.gateway.isEmpty()) {
        return Stop(RouteEditText::kEnterGateway, Field::Gateway);
    }
    if (!IsDottedQuad(fields.destination) || !IsDottedQuad(fields.netmask) || !IsDottedQuad(fields.gateway)) {
        return Stop(RouteEditText::kInvalidAddress);
    }
    const uint32_t destination = ParseAddress(fields.destination);
    if ((destination & ParseAddress(fields.netmask)) != destination) {
        return Stop(RouteEditText::kDestinationOutsideMask, Field::Netmask);
    }
    return std::nullopt;
}

std::optional<Message> RouteEditEngine::MakeRequest(Action action, const Fields& fields, Request& request) {
    if (std::optional<Message> failed = Validate(fields)) {
        return failed;
    }
    IpHelper::RouteRow route;
    route.destination = ParseAddress(fields.destination);
    route.mask = ParseAddress(fields.netmask);
    route.gateway = ParseAddress(fields.gateway);
    route.interfaceIndex = fields.useDefault ? 0 : ReadNumber(fields.interfaceIndex);
    // Change with the box checked sends 0 for both, so each matching route is set to its own
    // values and still counts as changed.
    if (action == Action::Change) {
        route.metric[0] = fields.useDefault ? 0 : ReadNumber(fields.metric);  // 0 keeps each route's own
        request = {action, route};
        return std::nullopt;
    }
    route.metric[0] = fields.useDefault ? 1 : ReadNumber(fields.metric);
    route.type = 3;      // the route leads to a gateway or a link: Linux's unicast
    route.protocol = 3;  // set by hand: a static route
    // Index 0 leaves the interface to the kernel: the one whose subnet holds the gateway.
    // The first adapter may have no IPv4 address at all, or none on the gateway's link.
    request = {Action::Add, route};
    return std::nullopt;
}

RouteEditEngine::Request RouteEditEngine::RemoveRequest(const QString& destination) {
    // Only the destination is set. RemoveAll reads nothing else from the route.
    Request request{Action::Remove, {}};
    request.route.destination = ParseAddress(destination);
    return request;
}

RouteEditEngine::Outcome RouteEditEngine::Send(const Request& request) {
    switch (request.action) {
        case Action::Add:
            return Create(request.route);
        case Action::Change:
            return ChangeMatching(request.route);
        case Action::Remove:
            return RemoveAll(request.route.destination);
    }
    // Reached only for a value outside the three actions, and it gives an empty Outcome.
    return {};
}

RouteEditEngine::Outcome RouteEditEngine::Add(const Fields& fields) {
    Request request;
    // A failed check becomes an outcome with one message and tableChanged false, and no system
    // call is made. Change below works the same way.
    if (std::optional<Message> failed = MakeRequest(Action::Add, fields, request)) {
        return {{*failed}, false};
    }
    return Send(request);
}

RouteEditEngine::Outcome RouteEditEngine::Change(const Fields& fields) {
    Request request;
    if (std::optional<Message> failed = MakeRequest(Action::Change, fields, request)) {
        return {{*failed}, false};
    }
    return Send(request);
}

RouteEditEngine::Outcome RouteEditEngine::Remove(const QString& destination) {
    // Remove has no checks: the text goes straight to RemoveRequest.
    return Send(RemoveRequest(destination));
}
