// Feeds arbitrary bytes to the reader of the kernel's counter files, as a damaged
// /proc/net/snmp or /proc/net/netstat would be. Every group it returns must have come
// from a names line and a values line of equal length, so no group is empty and no
// counter name is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "SnmpCounters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [group, counters] : ParseSnmpCounters(text)) {
        if (group.empty() || counters.empty() || group.find('\n') != std::string::npos) {
            std::abort();
        }
        for (const auto& [name, value] : counters) {
            if (name.empty() || name.find_first_of(" \t\n") != std::string::npos) {
                std::abort();
            }
        }
    }
    return 0;
}
