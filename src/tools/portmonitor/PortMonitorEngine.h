#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Error.h"
#include "SocketTable.h"

// The Port Monitor's list: the system's TCP and UDP endpoints in the page's order, read
// through the platform's SocketTable, and the reset of an established TCP connection.
class PortMonitorEngine {
  public:
    using Row = SocketTable::Row;

    enum class DisconnectResult {
        Done,          // the connection was reset
        NotConnected,  // no established connection matches the row (any more)
        Refused,       // the system would not reset it
    };
    struct Disconnection {
        DisconnectResult result = DisconnectResult::NotConnected;
        Error error;  // why the system refused
    };

    // Reads every table once and replaces the rows: TCP, then TCPv6, UDP, UDPv6 (the
    // order of the protocol texts), each sorted by local address and port, then remote
    // address and port. A table that cannot be read leaves its rows out; `tcp` and `udp`
    // say which protocols are read at all.
    void Refresh(bool tcp = true, bool udp = true);

    const std::vector<Row>& Rows() const { return rows_; }

    // Whether Disconnect can act on the row: an established TCP connection.
    static bool CanDisconnect(const Row& row);

    // Which fields of a chosen row pick the connection to reset.
    enum class Match {
        WholeEndpoint,          // both addresses and both ports
        LocalPortRemoteAddress  // the first established one with these two
    };
    // Resets the established TCP connection of `chosen`'s family that `match` picks
    // among the system's, read again; the rows stay as they are. It touches nothing but
    // the socket table, so it may run on any thread: a reset through the helper may take
    // a while.
    static Disconnection Disconnect(const Row& chosen, Match match);

    // Takes the row equal to `row` out of the rows: its index then, nothing when the rows
    // no longer hold it (read again since).
    std::optional<size_t> RemoveRow(const Row& row);

  private:
    std::vector<Row> rows_;
};
