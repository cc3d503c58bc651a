// Reads arbitrary bytes as a port-range text: whatever the reader accepts must hold
// ranges sorted, disjoint and not touching, without port 0, whose count is the sum of
// their sizes and whose iteration yields exactly that many ports in ascending order. The
// same bytes, read as (low, high) pairs of 16-bit numbers and inserted one by one, must
// give the list of exactly the union of those ports.
#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PortRangeList.h"

namespace {

void CheckShape(const PortRangeList& list) {
    uint32_t sum = 0;
    uint32_t previousHigh = 0;
    bool first = true;
    for (const PortRangeList::Range& r : list.Ranges()) {
        if (r.low == 0 || r.low > r.high || (!first && uint32_t(r.low) <= previousHigh + 1)) {
            abort();
        }
        first = false;
        previousHigh = r.high;
        sum += uint32_t(r.high) - r.low + 1;
    }
    if (sum != list.Count()) {
        abort();
    }
    uint32_t ports = 0;
    uint32_t last = 0;
    for (const uint16_t port : list) {
        if (port <= last || ++ports > sum) {
            abort();
        }
        last = port;
    }
    if (ports != sum) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PortRangeList parsed;
    const bool valid = parsed.Parse(QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (valid == parsed.IsEmpty()) {
        abort();
    }
    CheckShape(parsed);

    PortRangeList inserted;
    std::bitset<65536> expected;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint16_t low, high;
        std::memcpy(&low, data + i, 2);
        std::memcpy(&high, data + i + 2, 2);
        inserted.Insert(low, high);
        for (uint32_t p = std::min(low, high); p <= std::max(low, high); ++p) {
            expected.set(p);
        }
    }
    expected.reset(0);
    CheckShape(inserted);
    std::bitset<65536> got;
    for (const uint16_t port : inserted) {
        got.set(port);
    }
    if (got != expected) {
        abort();
    }
    return 0;
}
