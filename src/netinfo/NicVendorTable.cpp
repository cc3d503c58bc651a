#include "NicVendorTable.h"

namespace {

uint32_t Key(const uint8_t* oui) {
    return uint32_t(oui[0]) << 16 | uint32_t(oui[1]) << 8 | oui[2];
}

}  // namespace

const char* NicVendorTable::Lookup(std::span<const Entry> table, const uint8_t* mac) {
    if (table.empty() || mac == nullptr) {
        return nullptr;
    }
    const uint32_t key = Key(mac);
    if (key == Key(table.front().oui)) {
        return table.front().name;
    }
    if (key == Key(table.back().oui)) {
        return table.back().name;
    }
    // The key lies strictly between table[low] and table[high] while it can be found at
    // all; once they are neighbours it is not in the table.
    size_t low = 0;
    size_t high = table.size() - 1;
    while (high - low >= 2) {
        const size_t mid = (low + high) / 2;
        const uint32_t oui = Key(table[mid].oui);
        if (key == oui) {
            return table[mid].name;
        }
        if (key > oui) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return nullptr;
}
