#pragma once

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// One netlink socket to the kernel, its requests built and its answers read by hand. This
// is the network code that corvinet-helper shares with the program: the helper runs with a
// capability, so it links neither libnl nor Qt, which read configuration files and the
// environment when they start. Every call returns 0 or an errno value.
class NetlinkChannel {
  public:
    NetlinkChannel() = default;
    NetlinkChannel(const NetlinkChannel&) = delete;
    NetlinkChannel& operator=(const NetlinkChannel&) = delete;
    ~NetlinkChannel();

    // A socket of `protocol` (NETLINK_ROUTE, NETLINK_SOCK_DIAG). A kernel that has not
    // answered within a few seconds ends the request with ETIMEDOUT.
    int Open(int protocol);

    // Sends one request of `type` with `body` after its header, then reads the kernel's
    // answers until the dump ends or the kernel acknowledges or refuses the request (a
    // request that is no dump always asks for the acknowledgement). Every other message
    // of the answer goes to `each`. Returns the kernel's own errno when it refuses.
    int Ask(uint16_t type, uint16_t flags, const std::vector<uint8_t>& body,
            const std::function<void(const nlmsghdr&)>& each = {});

  private:
    int fd_ = -1;
    uint32_t sequence_ = 0;
};

// Request bodies: a fixed header, then attributes (type, length, data, padded to four bytes).
template <typename T>
std::vector<uint8_t> NetlinkBody(const T& header) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    return std::vector<uint8_t>(bytes, bytes + NLMSG_ALIGN(sizeof header));
}
void AppendAttribute(std::vector<uint8_t>& body, uint16_t type, const void* data, size_t size);

// The payload of a message that starts with a `T`, or null when the message is too short.
template <typename T>
const T* NetlinkPayload(const nlmsghdr& message) {
    return message.nlmsg_len >= NLMSG_LENGTH(sizeof(T)) ? static_cast<const T*>(NLMSG_DATA(&message)) : nullptr;
}
