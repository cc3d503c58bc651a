#pragma once

#include <netlink/cache.h>
#include <netlink/netlink.h>

#include <cerrno>
#include <memory>

#include "Error.h"

// Owners of libnl objects, so every early return frees what was made before it.
struct NlDeleter {
    void operator()(nl_sock* s) const { nl_socket_free(s); }
    void operator()(nl_cache* c) const { nl_cache_free(c); }
    void operator()(nl_addr* a) const { nl_addr_put(a); }
    void operator()(nl_cache_mngr* m) const { nl_cache_mngr_free(m); }
};
using NlSocket = std::unique_ptr<nl_sock, NlDeleter>;
using NlCache = std::unique_ptr<nl_cache, NlDeleter>;
using NlAddress = std::unique_ptr<nl_addr, NlDeleter>;
using NlCacheManager = std::unique_ptr<nl_cache_mngr, NlDeleter>;

// libnl's own error numbers (NLE_*, negative) as the system errors they stand for.
inline Error ErrorOfNl(int nlError) {
    switch (-nlError) {
        case NLE_NOMEM:
            return Error::System(ENOMEM);
        case NLE_PERM:
            return Error::System(EPERM);
        case NLE_NOACCESS:
            return Error::System(EACCES);
        case NLE_AGAIN:
            return Error::System(EAGAIN);
        default:
            return Error::System(EIO);
    }
}

// A socket connected to the kernel's routing netlink.
inline Error ConnectRoute(NlSocket& socket) {
    socket.reset(nl_socket_alloc());
    if (!socket) {
        return Error::System(ENOMEM);
    }
    if (int e = nl_connect(socket.get(), NETLINK_ROUTE); e < 0) {
        socket.reset();
        return ErrorOfNl(e);
    }
    return {};
}

// Fills `cache` with what `alloc` (one of libnl's rtnl_*_alloc_cache calls, given the
// place for the new cache) reads from the kernel.
template <typename Alloc>
Error AllocCache(NlCache& cache, Alloc alloc) {
    nl_cache* raw = nullptr;
    if (int e = alloc(&raw); e < 0) {
        return ErrorOfNl(e);
    }
    cache.reset(raw);
    return {};
}

// An IPv4 address (network byte order) as libnl's address object.
inline NlAddress Ipv4Address(uint32_t address) {
    return NlAddress(nl_addr_build(AF_INET, &address, sizeof address));
}

// The objects of a cache, typed: for (auto* link = First<rtnl_link>(cache); link; link = Next(link)).
template <typename T>
T* First(nl_cache* cache) {
    return reinterpret_cast<T*>(nl_cache_get_first(cache));
}
template <typename T>
T* Next(T* object) {
    return reinterpret_cast<T*>(nl_cache_get_next(reinterpret_cast<nl_object*>(object)));
}
