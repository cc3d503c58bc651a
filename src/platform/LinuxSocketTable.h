#pragma once

#include "SocketReset.h"
#include "SocketTable.h"

// The socket table through the kernel's socket diagnostics (sock_diag / inet_diag, the
// interface `ss` reads); Destroy is its SOCK_DESTROY, which needs CAP_NET_ADMIN.
class LinuxSocketTable : public SocketTable {
  public:
    Error Read(Protocol protocol, Family family, std::vector<Row>& rows) override;
    Error Destroy(const Row& row) override;

    // The two ends of a row's connection, as a reset names them.
    static SocketReset::Ends EndsOf(const Row& row);
};
