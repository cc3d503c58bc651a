#pragma once

#include <string>
#include <string_view>
#include <vector>

// Readers of the small text files in which Linux keeps name-server and link state.

// The IPv4 "nameserver" lines of a resolv.conf, in order.
std::vector<std::string> ParseResolvConfServers(std::string_view text);

// The value of the first "KEY=value" line of a systemd state file, or empty.
std::string StateFileValue(std::string_view text, std::string_view key);

// The IPv4 addresses of a blank- or comma-separated server list ("198.51.100.1
// 203.0.113.5#dns.example 2001:db8::1" -> the first two, without the "#name").
std::vector<std::string> ParseServerList(std::string_view value);

// True for a dotted-quad IPv4 address (inet_pton rules).
bool IsIpv4Text(std::string_view text);
bool IsIpv6Text(std::string_view text);
