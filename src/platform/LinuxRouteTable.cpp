#include <cerrno>

#include "LinuxIpHelper.h"

// The main routing table's IPv4 routes and the interfaces' IPv4 addresses through
// libnl-route.

Error LinuxIpHelper::GetRouteTable(std::vector<RouteRow>& routes) {
    routes.clear();
    return Error::System(ENOSYS);
}

Error LinuxIpHelper::GetAddressTable(std::vector<AddressRow>& addresses) {
    addresses.clear();
    return Error::System(ENOSYS);
}

Error LinuxIpHelper::CreateRoute(const RouteRow&) {
    return Error::System(ENOSYS);
}

Error LinuxIpHelper::SetRoute(const RouteRow&, const RouteRow&) {
    return Error::System(ENOSYS);
}

Error LinuxIpHelper::DeleteRoute(const RouteRow&) {
    return Error::System(ENOSYS);
}
