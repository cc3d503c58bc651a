#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "AddressChangeNotice.h"
#include "Error.h"

// Reads a buffer of routing netlink messages. `links` holds the interface indexes known
// so far and follows the link messages: a new-link message for an index not in it is an
// interface that appeared (the kernel repeats new-link for every flag change of a known
// one), a delete-link message one that went away.
AddressChanges ParseRouteNotices(const uint8_t* data, size_t size, std::set<int>& links);

// The kernel's address and link notices on a routing netlink socket.
class AddressChangeSocket : public AddressChangeNotice {
  public:
    AddressChangeSocket() = default;
    ~AddressChangeSocket() override;
    AddressChangeSocket(const AddressChangeSocket&) = delete;
    AddressChangeSocket& operator=(const AddressChangeSocket&) = delete;

    // Subscribes to the IPv4 and IPv6 address groups and the link group, then learns the
    // interfaces there are.
    Error Open();
    int Fd() const override { return fd_; }
    // Notices lost to a full socket count as an address change, so the reader looks again.
    AddressChanges Read() override;

  private:
    int fd_ = -1;
    std::set<int> links_;
};
