#include "NicVendorTable.h"

#include <algorithm>
#include <iterator>

namespace {

uint32_t Key(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
}

// The owner of the MAC within the OUI of `row`: the block that holds it, else the row.
const char* Owner(const NicVendorTable::Entry& row, std::span<const NicVendorTable::Block> blocks, const uint8_t* mac) {
    if (row.blockCount == 0) {
        return row.name;
    }
    const auto own = blocks.subspan(row.firstBlock, row.blockCount);
    const uint32_t rest = Key(mac + 3);
    // Blocks of one OUI do not overlap, so only the last one starting at or before the
    // MAC can hold it.
    const auto after = std::ranges::upper_bound(own, rest, {}, &NicVendorTable::Block::first);
    if (after != own.begin() && rest <= std::prev(after)->last) {
        return std::prev(after)->name;
    }
    return row.name;
}

}  // namespace

const char* NicVendorTable::Lookup(std::span<const Entry> table, const uint8_t* mac, std::span<const Block> blocks) {
    if (table.empty() || mac == nullptr) {
        return nullptr;
    }
    const uint32_t key = Key(mac);
    if (key == Key(table.front().oui)) {
        return Owner(table.front(), blocks, mac);
    }
    if (key == Key(table.back().oui)) {
        return Owner(table.back(), blocks, mac);
    }
    // The key lies strictly between table[low] and table[high] while it can be found at
    // all; once they are neighbours it is not in the table.
    size_t low = 0;
    size_t high = table.size() - 1;
    while (high - low >= 2) {
        const size_t mid = (low + high) / 2;
        const uint32_t oui = Key(table[mid].oui);
        if (key == oui) {
            return Owner(table[mid], blocks, mac);
        }
        if (key > oui) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return nullptr;
}
