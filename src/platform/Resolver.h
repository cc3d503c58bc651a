#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Names and addresses through the system's resolver (hosts file, DNS, ...). IPv4
// addresses are 32-bit values in network byte order. Calls block until the resolver
// answers; safe on any thread.
class Resolver {
  public:
    virtual ~Resolver() = default;

    // The first IPv4 address of a host name or of dotted text; nothing when there is none
    // (an empty text has none).
    virtual std::optional<uint32_t> AddressOf(const QString& host) = 0;
    // The host name of an address by reverse look-up; empty when it has none.
    virtual QString NameOf(uint32_t address) = 0;
    // This machine's host name; empty when the system does not tell it.
    virtual QString LocalHostName() = 0;
};
