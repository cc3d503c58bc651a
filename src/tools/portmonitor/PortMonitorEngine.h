#pragma once

#include <vector>

#include "SocketTable.h"

// The Port Monitor's list: the system's TCP and UDP endpoints in the page's order, read
// through the platform's SocketTable, and the reset of an established TCP connection.
class PortMonitorEngine {
  public:
    using Row = SocketTable::Row;

    enum class DisconnectResult {
        Done,          // the connection was reset and its row removed
        NotConnected,  // no established connection matches the row (any more)
        Refused,       // the system would not reset it
    };

    // Reads every table once and replaces the rows: TCP, then TCPv6, UDP, UDPv6 (the
    // order of the protocol texts), each sorted by local address and port, then remote
    // address and port. A table that cannot be read leaves its rows out; `tcp` and `udp`
    // say which protocols are read at all.
    void Refresh(bool tcp = true, bool udp = true);

    const std::vector<Row>& Rows() const { return rows_; }

    // Whether Disconnect can act on the row: an established TCP connection.
    static bool CanDisconnect(const Row& row);

    // Resets the connection of rows()[index] when the system (read again) still holds
    // it established, same addresses and ports, and removes that row on success.
    DisconnectResult Disconnect(size_t index);

    // Which fields of a chosen row pick the connection to reset.
    enum class Match {
        WholeEndpoint,          // both addresses and both ports
        LocalPortRemoteAddress  // the first established one with these two
    };
    // Resets the established TCP connection of `chosen`'s family that `match` picks
    // among the system's, read again; the rows stay as they are.
    static DisconnectResult Disconnect(const Row& chosen, Match match);

  private:
    std::vector<Row> rows_;
};
