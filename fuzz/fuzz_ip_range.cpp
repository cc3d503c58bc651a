// Builds IP Scan ranges from arbitrary bytes: a first address, a span of up to 4096
// addresses (cut at 255.255.255.255) and a start anywhere. Every walk must hand out each
// address of [first, last] exactly once and end. The rest of the input goes to the range
// texts' reader: whatever it accepts must read back the same from its dotted text.
#include <arpa/inet.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IpRange.h"

namespace {

QString Dotted(uint32_t hostOrder) {
    in_addr a{htonl(hostOrder)};
    return QString::fromLatin1(inet_ntoa(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) {
        return 0;
    }
    uint32_t first, start;
    uint16_t span;
    std::memcpy(&first, data, 4);
    std::memcpy(&span, data + 4, 2);
    std::memcpy(&start, data + 6, 4);
    span %= 4096;
    const uint64_t top = std::min<uint64_t>(uint64_t(first) + span, 0xFFFFFFFF);
    const uint32_t last = uint32_t(top);
    IpRange range = IpRange::FromAdapter(start, 0xFFFFFFFF);
    if (range.SetFromTexts(Dotted(first), Dotted(last))) {
        if (first == 0 || first == 0xFFFFFFFF) {
            abort();  // refused ranges must stay refused
        }
        range.Reset();
        std::vector<bool> seen(size_t(last - first) + 1);
        uint64_t handed = 0;
        auto take = [&](uint32_t a) {
            if (a < first || a > last || seen[a - first]) {
                abort();
            }
            seen[a - first] = true;
            ++handed;
        };
        take(range.Start());
        range.SkipStart();
        while (const std::optional<uint32_t> next = range.Next()) {
            take(*next);
            if (handed > seen.size()) {
                abort();
            }
        }
        if (handed != seen.size()) {
            abort();
        }
    }
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 10), qsizetype(size - 10));
    if (const std::optional<uint32_t> value = IpRange::ParseText(text)) {
        if (IpRange::ParseText(Dotted(*value)) != value) {
            abort();
        }
    }
    return 0;
}
