#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Error.h"
#include "SocketTable.h"

// The kernel's socket diagnostics answers (sock_diag / inet_diag netlink messages), read
// without a socket so that any bytes can be fed to it.
namespace SocketDiag {

enum class Step {
    More,   // the answer goes on in the next buffer
    Done,   // the dump ended, or the kernel acknowledged the request
    Error,  // the kernel refused; the error says why
};

// Appends a row for each socket in `bytes` (one buffer of netlink messages as the
// socket received it) to `rows`; the rows are of `protocol`. Stops at the first
// message that ends the answer; a message cut short ends the buffer.
Step Parse(const uint8_t* bytes, size_t size, SocketTable::Protocol protocol, std::vector<SocketTable::Row>& rows,
           Error& error);

}  // namespace SocketDiag
