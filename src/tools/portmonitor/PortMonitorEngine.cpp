/*
 * Keeps the Port Monitor's rows and resets connections. Refresh clears the rows and then appends
 * each wanted socket table in a fixed protocol and family order, each table sorted by endpoint.
 * Disconnect reads the TCP table of the chosen family again, picks the first matching established
 * connection, and asks the socket table to destroy it. RemoveRow finds a row by value so the page
 * can drop it after a reset.
 */
#include "PortMonitorEngine.h"

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "Platform.h"

namespace {

// The order of a kernel table the way a sorted system table lists it.
bool EndpointLess(const SocketTable::Row& a, const SocketTable::Row& b) {
    return std::tie(a.localAddress, a.localPort, a.remoteAddress, a.remotePort) <
           std::tie(b.localAddress, b.localPort, b.remoteAddress, b.remotePort);
}

}  // namespace

void PortMonitorEngine::Refresh(bool tcp, bool udp) {
    using P = SocketTable::Protocol;
    using F = SocketTable::Family;
    struct Table {
        P protocol;
        F family;
        bool wanted;
    };
    // In the ascending order of the texts "TCP", "TCPv6", "UDP", "UDPv6".
    const Table order[] = {
        {P::Tcp, F::Ipv4, tcp},
        {P::Tcp, F::Ipv6, tcp},
        {P::Udp, F::Ipv4, udp},
        {P::Udp, F::Ipv6, udp},
    };
    // Cleared first, so if every table fails to read, or none is wanted, the list ends up empty.
    rows_.clear();
    std::vector<Row> read;
    for (const Table& t : order) {
        // A true result from Read marks a table that could not be read, and that table contributes
        // no rows.
        if (!t.wanted || Platform::Sockets().Read(t.protocol, t.family, read)) {
            continue;
        }
        std::sort(read.begin(), read.end(), EndpointLess);
        rows_.insert(rows_.end(), read.begin(), read.end());
    }
}

bool PortMonitorEngine::CanDisconnect(const Row& row) {
    return row.protocol == SocketTable::Protocol::Tcp && row.state == SocketTable::kEstablished;
}

PortMonitorEngine::Disconnection PortMonitorEngine::Disconnect(const Row& chosen, Match match) {
    std::vector<Row> tcp;
    // The result of this read is not checked. If it fills nothing, the search below finds no match
    // and the result is NotConnected.
    Platform::Sockets().Read(SocketTable::Protocol::Tcp, chosen.family, tcp);
    // Sorted the same way as Refresh, so with LocalPortRemoteAddress the connection picked is the
    // first of its kind in page order.
    std::sort(tcp.begin(), tcp.end(), EndpointLess);
    const auto found = std::ranges::find_if(tcp, [&](const Row& r) {
        return r.state == SocketTable::kEstablished && r.localPort == chosen.localPort &&
               r.remoteAddress == chosen.remoteAddress &&
               (match == Match::LocalPortRemoteAddress ||
                (r.localAddress == chosen.localAddress && r.remotePort == chosen.remotePort));
    });
    if (found == tcp.end()) {
        return {DisconnectResult::NotConnected, {}};
    }
    const Error e = Platform::Sockets().Destroy(*found);
    if (!e) {
        return {DisconnectResult::Done, {}};
    }
    // Closed between the read and the reset.
    if (e == Error::System(ENOENT)) {
        return {DisconnectResult::NotConnected, {}};
    }
    return {DisconnectResult::Refused, e};
}

std::optional<size_t> PortMonitorEngine::RemoveRow(const Row& row) {
    // Uses Row's equality operator, so all fields must match the row that was sent for reset.
    const auto found = std::ranges::find(rows_, row);
    if (found == rows_.end()) {
        return std::nullopt;
    }
    const size_t index = size_t(found - rows_.begin());
    rows_.erase(found);
    return index;
}
