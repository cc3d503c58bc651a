#pragma once

#include <QString>
#include <cstdint>

// What a ping run learns about its host before the first echo: the address to ping and
// the three result boxes (name or address, MAC, NIC vendor).
struct PingTarget {
    enum class Outcome {
        Resolved,
        EmptyAddress,   // "Please enter a host name or IP address."
        CannotResolve,  // "Can not resolve the name to IP Address."
    };

    Outcome outcome = Outcome::Resolved;
    uint32_t address = 0;  // IPv4, network byte order
    QString nameText;      // the dotted address of a host name, or the name of an address
    QString macText;
    QString vendorText;

    // Resolves `host` (a host name or dotted address). With `resolve`, a host that
    // answers one probe echo also gets its name (reverse DNS, else its NetBIOS computer
    // name), MAC and vendor (the MAC only of a host that no router stands before); failures
    // of those only leave their texts empty. Blocks for
    // up to a few seconds (probe, look-ups, two ARP requests): call it off the
    // user-interface thread.
    static PingTarget Resolve(const QString& host, bool resolve);
};
