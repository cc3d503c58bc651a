#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The kernel's counter files (/proc/net/snmp, /proc/net/netstat): each group is a line of
// names and a line of values, both led by the group's name ("Ip: Forwarding DefaultTTL
// ..." then "Ip: 1 64 ..."). Returns the groups by name, their counters by name. A group
// whose value line does not match its name line (another count, a value that is no
// number) is left out whole, so a damaged file never gives a counter the wrong value.
std::map<std::string, std::map<std::string, int64_t>> ParseSnmpCounters(std::string_view text);
