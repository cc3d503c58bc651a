#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "Error.h"

// What a batch of the kernel's routing notices changed.
struct AddressChanges {
    bool addresses = false;    // an address was added, removed or changed
    bool linkAdded = false;    // a network interface appeared
    bool linkRemoved = false;  // a network interface went away

    bool Any() const { return addresses || linkAdded || linkRemoved; }
};

// Reads a buffer of routing netlink messages. `links` holds the interface indexes known
// so far and follows the link messages: a new-link message for an index not in it is an
// interface that appeared (the kernel repeats new-link for every flag change of a known
// one), a delete-link message one that went away.
AddressChanges ParseRouteNotices(const uint8_t* data, size_t size, std::set<int>& links);

// The kernel's address and link notices on a routing netlink socket. It never blocks:
// the owner polls Fd() beside whatever ends its wait and calls Read when it is readable.
class AddressChangeSocket {
  public:
    AddressChangeSocket() = default;
    ~AddressChangeSocket();
    AddressChangeSocket(const AddressChangeSocket&) = delete;
    AddressChangeSocket& operator=(const AddressChangeSocket&) = delete;

    // Subscribes to the IPv4 and IPv6 address groups and the link group, then learns the
    // interfaces there are.
    Error Open();
    int Fd() const { return fd_; }
    // Every notice waiting now, taken together. Notices lost to a full socket count as an
    // address change, so the reader looks again.
    AddressChanges Read();

  private:
    int fd_ = -1;
    std::set<int> links_;
};
