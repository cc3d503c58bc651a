#pragma once

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "SocketTable.h"

// A scripted socket table: `rows` is the system's sockets of every protocol and family;
// a read returns those of one protocol and family in their order, or `readError` for
// that protocol. Destroy removes the row (matched on every field) unless `destroyError`
// is set, and records each request.
class FakeSocketTable : public SocketTable {
  public:
    Error Read(Protocol protocol, Family family, std::vector<Row>& out) override {
        ++reads;
        out.clear();
        const Error& error = protocol == Protocol::Tcp ? tcpReadError : udpReadError;
        if (error) {
            return error;
        }
        for (const Row& row : rows) {
            if (row.protocol == protocol && row.family == family) {
                out.push_back(row);
            }
        }
        return {};
    }

    Error Destroy(const Row& row) override {
        if (onDestroy) {
            onDestroy();
        }
        destroyed.push_back(row);
        if (destroyError) {
            return destroyError;
        }
        const auto found = std::find(rows.begin(), rows.end(), row);
        if (found == rows.end()) {
            return Error::System(ENOENT);
        }
        rows.erase(found);
        return {};
    }

    std::vector<Row> rows;
    Error tcpReadError;
    Error udpReadError;
    Error destroyError;
    std::vector<Row> destroyed;
    // Called at the start of every Destroy, on the caller's thread: a test blocks here to
    // hold a reset as a slow helper would.
    std::function<void()> onDestroy;
    int reads = 0;
};
