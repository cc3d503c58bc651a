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

    // Resets the established TCP connection that has the local port and the remote
    // address of rows()[index] (re-read from the system, the first that matches) and
    // removes that row on success.
    DisconnectResult Disconnect(size_t index);
    // The same for the connection of `family` that has `localPort` and `remoteAddress`
    // (the fields of a Row); the rows stay as they are.
    static DisconnectResult Disconnect(const Row& chosen);

  private:
    std::vector<Row> rows_;
};
