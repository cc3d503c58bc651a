#pragma once

#include <QString>
#include <cstdint>
#include <span>

// The service names of TCP and UDP ports, two constant tables compiled in
// (PortNamesData.cpp, written by scripts/make-port-names from data/port-names.txt).
struct PortName {
    uint32_t port;  // host byte order
    const char* name;
};

// Every row of each table, ascending by port, each port once.
std::span<const PortName> TcpPortNames();
std::span<const PortName> UdpPortNames();

// The name of `port` (host byte order) in the table of its protocol, or nullptr when the
// port has none. The text lives as long as the program; the lookup allocates nothing.
const char* GetTcpPortName(uint32_t port);
const char* GetUdpPortName(uint32_t port);

// How the tools show a port: "80 (http)" when it has a name, "4" alone otherwise.
QString PortText(uint32_t port, const char* name);
QString TcpPortText(uint32_t port);
QString UdpPortText(uint32_t port);
