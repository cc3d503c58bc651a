/*
 * Turns the kernel's routing netlink notices into AddressChanges for a reader that polls the
 * socket. Open subscribes a non-blocking socket to the link and address groups, then lists the
 * current interfaces into links_. Read drains every waiting datagram and passes each to
 * ParseRouteNotices, which reads and updates links_ to tell a new interface from a flag change of
 * a known one. LinuxIpHelper::NotifyAddressChange builds and opens one and hands it over as an
 * AddressChangeNotice.
 */
#include "AddressChangeSocket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netlink/route/link.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "LinuxIpHelper.h"
#include "Netlink.h"

AddressChanges ParseRouteNotices(const uint8_t* data, size_t size, std::set<int>& links) {
    AddressChanges changes;
    // NLMSG_OK and NLMSG_NEXT count the remaining length in an int, so the size is clamped first.
    // The walk stops at the first header that does not fit in what is left.
    int left = int(std::min<size_t>(size, 1 << 30));
    for (auto* h = reinterpret_cast<const nlmsghdr*>(data); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        switch (h->nlmsg_type) {
            case RTM_NEWADDR:
            case RTM_DELADDR:
                changes.addresses = true;
                break;
            case RTM_NEWLINK:
            case RTM_DELLINK: {
                // A link message too short to hold its ifinfomsg is ignored rather than read past
                // its end.
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
                    break;
                }
                ifinfomsg link;
                std::memcpy(&link, NLMSG_DATA(h), sizeof link);
                // insert reports whether the index was new. A new-link for known index 3 (a flag
                // change) changes nothing; one for unknown index 7 adds it and sets linkAdded. A
                // delete-link counts only when its index was known.
                if (h->nlmsg_type == RTM_NEWLINK && links.insert(link.ifi_index).second) {
                    changes.linkAdded = true;
                } else if (h->nlmsg_type == RTM_DELLINK && links.erase(link.ifi_index) != 0) {
                    changes.linkRemoved = true;
                }
                break;
            }
            default:
                break;
        }
    }
    return changes;
}

AddressChangeSocket::~AddressChangeSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

Error AddressChangeSocket::Open() {
    // Non-blocking, so the socket never holds up a reader that polls its fd and drains it.
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd_ < 0) {
        return Error::LastSystemError();
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        return Error::LastSystemError();
    }
    // Subscribed first, then the list read: a link that appears in between is in the list
    // and its notice finds it known, so none is missed, at worst one is not called new.
    NlSocket socket;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    NlCache cache;
    if (Error e = AllocCache(cache, [&](nl_cache** c) { return rtnl_link_alloc_cache(socket.get(), AF_UNSPEC, c); })) {
        return e;
    }
    for (auto* link = First<rtnl_link>(cache.get()); link != nullptr; link = Next(link)) {
        links_.insert(rtnl_link_get_ifindex(link));
    }
    return {};
}

AddressChanges AddressChangeSocket::Read() {
    AddressChanges changes;
    alignas(nlmsghdr) uint8_t buffer[16384];
    for (;;) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // ENOBUFS means the kernel dropped notices and which ones is unknown. An address
            // change is reported so the reader looks again, and reading goes on.
            if (errno == ENOBUFS) {
                changes.addresses = true;
                continue;
            }
            return changes;  // EAGAIN: nothing more waits
        }
        const AddressChanges more = ParseRouteNotices(buffer, size_t(n), links_);
        changes.addresses |= more.addresses;
        changes.linkAdded |= more.linkAdded;
        changes.linkRemoved |= more.linkRemoved;
    }
}

Error LinuxIpHelper::NotifyAddressChange(std::unique_ptr<AddressChangeNotice>& notice) {
    auto socket = std::make_unique<AddressChangeSocket>();
    if (Error e = socket->Open()) {
        return e;
    }
    // notice is replaced only when the socket opened; on failure it keeps its earlier value.
    notice = std::move(socket);
    return {};
}
