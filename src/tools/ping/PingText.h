#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "IcmpEcho.h"

// The values the counter labels show (PingEngine decides when they change).
struct PingLabels {
    uint32_t tx = 0, rx = 0, lost = 0, min = 0, max = 0, avg = 0;
};

// The texts of the Ping tool: what the page, the command and reports show.
namespace PingText {

inline constexpr char kEnterHost[] = "Please enter a host name or IP address.";
inline constexpr char kCannotResolve[] = "Can not resolve the name to IP Address.";
inline constexpr char kIcmpRefused[] =
    "Ping cannot send ICMP echo requests: it needs root, the CAP_NET_RAW capability "
    "(setcap cap_net_raw+ep on the program) or a group in net.ipv4.ping_group_range.";

// The label texts: "Tx: %d", "Rx: %d", "Lost: %d", "Min: %d", "Max: %d", "Avg: %d"
// (a count above INT_MAX shows negative, as "%d" would).
QString TxText(const PingLabels& labels);
QString RxText(const PingLabels& labels);
QString LostText(const PingLabels& labels);
QString MinText(const PingLabels& labels);
QString MaxText(const PingLabels& labels);
QString AvgText(const PingLabels& labels);
// The labels on one line, for the command line: "Tx: N Rx: N Lost: N Min: N ...".
QString StatisticsLine(const PingLabels& labels);

// "Reply from 255.255.255.255: bytes=4294967295 time=4294967295ms TTL=255\r\n" fits.
inline constexpr size_t kEchoLineCapacity = 96;
// Writes the output line of one echo's answer (`replies` as IcmpEcho::Send returned it),
// ending in "\r\n", to `line` and returns its length. It runs once per echo and costs
// next to nothing: no allocation, no printf.
size_t EchoLine(int replies, const IcmpEcho::Reply& reply, char (&line)[kEchoLineCapacity]);

}  // namespace PingText
