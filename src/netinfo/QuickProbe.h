#pragma once

#include <QString>
#include <cstdint>

// Resolves `host` (a text starting with a digit is taken as a dotted address, anything
// else as a host name, through the shared name cache when `useCache`) and sends one
// ICMP echo without data through the platform's IcmpEcho. Returns the round-trip time
// in milliseconds, -1 when no reply came, -2 when the host cannot be resolved.
int QuickProbe(const QString& host, uint32_t timeoutMs, bool useCache);
