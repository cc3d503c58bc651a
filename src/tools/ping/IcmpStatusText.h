#pragma once

#include <QString>
#include <cstdint>

// The text shown for an ICMP echo status code (IcmpEcho::Status); "unknown error" for a
// code without one. Trace Route shows the same texts.
QString IcmpStatusText(uint32_t code);
