#include <cerrno>

#include "LinuxIpHelper.h"

// The kernel's IPv4 neighbour table through libnl-route.

Error LinuxIpHelper::GetNeighbourTable(std::vector<NeighbourRow>& neighbours) {
    neighbours.clear();
    return Error::System(ENOSYS);
}
