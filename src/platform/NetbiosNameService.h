#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The NetBIOS name service of one host: a node status request sent to its UDP port 137
// and the one answer from there. The bytes are built and read in netinfo (NbtNodeStatus).
class NetbiosNameService {
  public:
    virtual ~NetbiosNameService() = default;

    // Sends `request` to `address` (IPv4, network byte order) and returns the first
    // datagram that host's port 137 sends back within `waitMs`; nothing when none came
    // in time, the port is closed or the request could not be sent. Blocks the calling
    // thread for at most that long; safe on any thread.
    virtual std::optional<std::vector<uint8_t>> NodeStatus(uint32_t address, const std::vector<uint8_t>& request,
                                                           int waitMs) = 0;
};
