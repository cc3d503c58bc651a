// Feeds arbitrary bytes to the reader of the kernel's socket diagnostics answers, as a
// netlink socket delivers them (a buffer of messages, possibly cut short).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SocketDiag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<SocketTable::Row> rows;
    Error error;
    const SocketDiag::Step step = SocketDiag::Parse(data, size, SocketTable::Protocol::Tcp, rows, error);
    // Every row comes from a whole message of at least a header and a socket.
    if (rows.size() * 88 > size || (step == SocketDiag::Step::Error) != bool(error)) {
        abort();
    }
    for (const SocketTable::Row& row : rows) {
        if (row.state > SocketTable::kDeleteTcb) {
            abort();
        }
    }
    return 0;
}
