#include "PortNames.h"

#include <algorithm>

namespace {

const char* FindName(std::span<const PortName> table, uint32_t port) {
    const auto row = std::ranges::lower_bound(table, port, {}, &PortName::port);
    return row != table.end() && row->port == port ? row->name : nullptr;
}

}  // namespace

const char* GetTcpPortName(uint32_t port) {
    return FindName(TcpPortNames(), port);
}

const char* GetUdpPortName(uint32_t port) {
    return FindName(UdpPortNames(), port);
}

QString PortText(uint32_t port, const char* name) {
    return name ? QString::asprintf("%d (%s)", int(port), name) : QString::number(port);
}

QString TcpPortText(uint32_t port) {
    return PortText(port, GetTcpPortName(port));
}

QString UdpPortText(uint32_t port) {
    return PortText(port, GetUdpPortName(port));
}
