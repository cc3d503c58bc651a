#pragma once

#include "IcmpEcho.h"

// ICMP echo on Linux. Each calling thread keeps its own socket between requests, so
// calls from several threads never see each other's answers:
// - a raw ICMP socket when the process may open one (root or CAP_NET_RAW); it sees every
//   ICMP message of the host, so answers are matched by identifier and sequence, and
//   errors by the request they quote;
// - else the unprivileged ping socket, when net.ipv4.ping_group_range admits one of the
//   process's groups; the kernel matches the identifier and reports errors through the
//   socket's error queue;
// - else the request fails with kGeneralFailure, `Reply::socketRefused` and the system
//   error (EPERM, EACCES) in `Reply::systemError`.
// Both kinds may send to broadcast addresses.
class LinuxIcmpEcho : public IcmpEcho {
  public:
    enum class SocketKind {
        Any,   // raw when allowed, else the ping socket
        Raw,   // only the raw socket
        Ping,  // only the ping socket (what an unprivileged process gets)
    };

    explicit LinuxIcmpEcho(SocketKind kind = SocketKind::Any) : kind_(kind) {}

    int Send(const Request& request, Reply& reply) override;

  private:
    SocketKind kind_;
};
