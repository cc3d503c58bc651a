#pragma once

#include <cstdint>
#include <vector>

#include "ServerProbe.h"

// A server answers when it takes a TCP connection on the SMB port 445, else on the
// NetBIOS session port 139. An ICMP echo would say nothing about the file service, and
// firewalls drop echoes while SMB gets through. Names are resolved through the shared
// name cache.
class TcpServerProbe : public ServerProbe {
  public:
    // SMB over TCP, then the NetBIOS session service.
    explicit TcpServerProbe(std::vector<uint16_t> ports = {445, 139}) : ports_(std::move(ports)) {}

    // Both ports share the attempt's time-out: port 139 gets what a refused 445 leaves,
    // so an attempt never takes longer than the echo it replaces.
    Outcome Probe(const QString& host, int timeoutMs, int stopFd) override;
    void ForgetNames() override;

  private:
    std::vector<uint16_t> ports_;
};
