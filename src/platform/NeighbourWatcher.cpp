#include "NeighbourWatcher.h"

#include <linux/neighbour.h>
#include <netinet/in.h>
#include <netlink/route/neighbour.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// States in which the entry holds the neighbour's hardware address.
constexpr int kComplete = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;

// Room for the events of a few hundred neighbours resolved at once; the kernel caps it
// for an unprivileged process, and a lost event costs a read of the whole table.
constexpr int kEventBufferBytes = 1 << 20;

bool IsIpv4(nl_addr* address, uint32_t ipv4) {
    return address != nullptr && nl_addr_get_family(address) == AF_INET && nl_addr_get_len(address) == 4 &&
           std::memcmp(nl_addr_get_binary_addr(address), &ipv4, 4) == 0;
}

// The hardware address of a complete entry.
bool MacOf(rtnl_neigh* entry, uint8_t mac[6]) {
    nl_addr* link = rtnl_neigh_get_lladdr(entry);
    if ((rtnl_neigh_get_state(entry) & kComplete) == 0 || link == nullptr || nl_addr_get_len(link) != 6) {
        return false;
    }
    std::memcpy(mac, nl_addr_get_binary_addr(link), 6);
    return true;
}

}  // namespace

NeighbourWatcher::~NeighbourWatcher() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        thread_.join();
    }
    if (stop_ >= 0) {
        close(stop_);
    }
}

Error NeighbourWatcher::Start() {
    events_.reset(nl_socket_alloc());
    if (!events_) {
        return Error::System(ENOMEM);
    }
    if (Error e = ConnectRoute(sync_)) {
        return e;
    }
    nl_cache_mngr* manager = nullptr;
    if (int e = nl_cache_mngr_alloc(events_.get(), NETLINK_ROUTE, 0, &manager); e < 0) {
        return ErrorOfNl(e);
    }
    manager_.reset(manager);
    nl_socket_set_buffer_size(events_.get(), kEventBufferBytes, 0);
    // The manager subscribes before it reads the table, so no change falls in between.
    auto changed = [](nl_cache*, nl_object* object, int action, void* self) {
        if (action != NL_ACT_DEL) {
            static_cast<NeighbourWatcher*>(self)->Offer(reinterpret_cast<rtnl_neigh*>(object));
        }
    };
    if (int e = nl_cache_mngr_add(manager_.get(), "route/neigh", changed, this, &table_); e < 0) {
        return ErrorOfNl(e);
    }
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) {
        return Error::LastSystemError();
    }
    thread_ = std::thread(&NeighbourWatcher::Run, this);
    return {};
}

void NeighbourWatcher::Run() {
    pollfd fds[2] = {{nl_cache_mngr_get_fd(manager_.get()), POLLIN, 0}, {stop_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            continue;  // EINTR: nothing else can fail with these two descriptors
        }
        if (fds[1].revents != 0) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (nl_cache_mngr_data_ready(manager_.get()) < 0) {
            // Events were lost (the socket overflowed): read the table anew and give
            // every waiter what it now holds.
            nl_cache_refill(sync_.get(), table_);
            for (Waiter* w : waiters_) {
                Check(*w);
            }
        }
    }
}

void NeighbourWatcher::Check(Waiter& waiter) {
    NlAddress address = Ipv4Address(waiter.destination);
    if (!address) {
        return;
    }
    // The entry on the source's link first; else on whichever link the route to the
    // destination took.
    if (rtnl_neigh* entry = rtnl_neigh_get(table_, waiter.ifindex, address.get())) {
        const bool found = MacOf(entry, waiter.mac);
        rtnl_neigh_put(entry);
        if (found) {
            waiter.found = true;
            waiter.changed.notify_one();
            return;
        }
    }
    for (auto* entry = First<rtnl_neigh>(table_); entry != nullptr; entry = Next(entry)) {
        if (IsIpv4(rtnl_neigh_get_dst(entry), waiter.destination) && MacOf(entry, waiter.mac)) {
            waiter.found = true;
            waiter.changed.notify_one();
            return;
        }
    }
}

void NeighbourWatcher::Offer(rtnl_neigh* entry) {
    for (Waiter* w : waiters_) {
        if (w->found || !IsIpv4(rtnl_neigh_get_dst(entry), w->destination)) {
            continue;
        }
        if (MacOf(entry, w->mac)) {
            w->found = true;
        } else if ((rtnl_neigh_get_state(entry) & NUD_FAILED) != 0) {
            w->failed = true;
        } else {
            continue;
        }
        w->changed.notify_one();
    }
}

NeighbourWatch::NeighbourWatch(NeighbourWatcher& watcher, int ifindex, uint32_t destination) : watcher_(watcher) {
    waiter_.ifindex = ifindex;
    waiter_.destination = destination;
    std::lock_guard lock(watcher_.mutex_);
    watcher_.waiters_.push_back(&waiter_);
    watcher_.Check(waiter_);
}

NeighbourWatch::~NeighbourWatch() {
    std::lock_guard lock(watcher_.mutex_);
    std::erase(watcher_.waiters_, &waiter_);
}

bool NeighbourWatch::Wait(std::chrono::steady_clock::time_point deadline, uint8_t mac[6]) {
    std::unique_lock lock(watcher_.mutex_);
    waiter_.changed.wait_until(lock, deadline, [&] { return waiter_.found || waiter_.failed; });
    if (waiter_.found) {
        std::memcpy(mac, waiter_.mac, 6);
    }
    return waiter_.found;
}
