#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Error.h"
#include "Netlink.h"

struct rtnl_neigh;

// The kernel's neighbour table, kept current by one thread from the kernel's change
// events, for any number of threads that each wait for one neighbour. A scan asks for
// hundreds of neighbours at once: every one of them is answered from the one table and
// the one event socket, instead of each reading the whole table over and over.
class NeighbourWatcher {
  public:
    NeighbourWatcher() = default;
    ~NeighbourWatcher();
    NeighbourWatcher(const NeighbourWatcher&) = delete;
    NeighbourWatcher& operator=(const NeighbourWatcher&) = delete;

    // Subscribes to the kernel's neighbour events, reads the table and starts the
    // thread that applies the events. Once only.
    Error Start();

  private:
    friend class NeighbourWatch;

    struct Waiter {
        int ifindex = 0;
        uint32_t destination = 0;
        bool found = false;
        bool failed = false;
        uint8_t mac[6] = {};
        std::condition_variable changed;
    };

    // With mutex_ held: what the table knows of the waiter's neighbour now.
    void Check(Waiter& waiter);
    // With mutex_ held: an entry that the kernel added or changed.
    void Offer(rtnl_neigh* entry);
    void Run();

    std::mutex mutex_;
    NlSocket events_;  // the manager reads it; outlives the manager
    NlSocket sync_;    // reads the whole table again when events were lost
    NlCacheManager manager_;
    nl_cache* table_ = nullptr;  // owned by manager_
    std::vector<Waiter*> waiters_;
    int stop_ = -1;  // an eventfd that ends the thread
    std::thread thread_;
};

// One neighbour waited for. The table is checked once as the watch begins, after the
// watcher's subscription: an entry that changes later arrives as an event, so no
// update falls between reading the table and waiting.
class NeighbourWatch {
  public:
    NeighbourWatch(NeighbourWatcher& watcher, int ifindex, uint32_t destination);
    ~NeighbourWatch();
    NeighbourWatch(const NeighbourWatch&) = delete;
    NeighbourWatch& operator=(const NeighbourWatch&) = delete;

    // Waits until the neighbour has a hardware address (true and the six bytes in
    // `mac`), the kernel gave up on it, or `deadline` passed (false).
    bool Wait(std::chrono::steady_clock::time_point deadline, uint8_t mac[6]);

  private:
    NeighbourWatcher& watcher_;
    NeighbourWatcher::Waiter waiter_;
};
