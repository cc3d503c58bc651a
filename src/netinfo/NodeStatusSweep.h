#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

// A host that answered a node status query, with the names its answer gives.
struct NodeStatusHost {
    uint32_t address = 0;  // IPv4, network byte order
    QString computerName;  // may be empty: the answer named no computer
    QString group;
};

// Asks every address of an IPv4 range for its NetBIOS node status over one UDP socket, as
// a command-line scan does: the queries go out in short bursts, the answers are matched by
// their source address and transaction id, the still-silent addresses are asked once more
// at half the wait, and the sweep ends once every address answered or the wait is over.
// It blocks the calling thread; `stopFd` turning readable ends it at once. The state is a
// few bytes an address, over blocks of at most kBlock addresses swept one after another.
class NodeStatusSweep {
  public:
    static constexpr uint16_t kNameServicePort = 137;
    // Queries sent back to back, then the gap before the next burst: a /24 goes out in
    // under 10 ms without filling a link's queue all at once.
    static constexpr int kBurst = 16;
    static constexpr std::chrono::microseconds kBurstGap{500};
    static constexpr uint64_t kBlock = uint64_t(1) << 16;

    struct Request {
        uint32_t first = 0;  // host byte order, first <= last
        uint32_t last = 0;
        std::chrono::milliseconds wait{0};  // for each address, from its first query
        uint16_t port = kNameServicePort;   // tests use a port of their own
        int stopFd = -1;                    // polled for readability; never read
        // Called for each answer as it comes, with the addresses queried so far.
        std::function<void(const NodeStatusHost&, uint64_t queried)> onAnswer;
    };

    enum class End { Done, Stopped, Failed };
    struct Result {
        End end = End::Done;
        int error = 0;                      // errno, when Failed (no socket)
        std::vector<NodeStatusHost> hosts;  // in address order, also when stopped
    };

    static Result Run(const Request& request);
};
