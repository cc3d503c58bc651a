#pragma once

#include "Resolver.h"

// The resolver of the C library: getaddrinfo, getnameinfo and gethostname.
class LinuxResolver : public Resolver {
  public:
    std::optional<uint32_t> AddressOf(const QString& host) override;
    QString NameOf(uint32_t address) override;
    QString LocalHostName() override;
};
