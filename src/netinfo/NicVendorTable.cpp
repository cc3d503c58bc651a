#include "NicVendorTable.h"

#include <algorithm>
#include <iterator>

namespace {

uint32_t Key(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
}

// The owner of the MAC within the OUI of `row`: the block that holds it, else the row.
const char* Owner(const NicVendorTable::Table& table, const NicVendorTable::Entry& row, const uint8_t* mac) {
    if (row.blockCount == 0) {
        return table.Name(row.name);
    }
    const auto own = table.blocks.subspan(row.firstBlock, row.blockCount);
    const uint32_t rest = Key(mac + 3);
    // Blocks of one OUI do not overlap, so only the last one starting at or before the
    // MAC can hold it.
    const auto after = std::ranges::upper_bound(own, rest, {}, &NicVendorTable::Block::first);
    if (after != own.begin() && rest <= std::prev(after)->last) {
        return table.Name(std::prev(after)->name);
    }
    return table.Name(row.name);
}

}  // namespace

const char* NicVendorTable::Lookup(const Table& table, const uint8_t* mac) {
    const std::span<const Entry> rows = table.entries;
    if (rows.empty() || mac == nullptr) {
        return nullptr;
    }
    const uint32_t key = Key(mac);
    if (key == Key(rows.front().oui)) {
        return Owner(table, rows.front(), mac);
    }
    if (key == Key(rows.back().oui)) {
        return Owner(table, rows.back(), mac);
    }
    // The key lies strictly between rows[low] and rows[high] while it can be found at
    // all; once they are neighbours it is not in the table.
    size_t low = 0;
    size_t high = rows.size() - 1;
    while (high - low >= 2) {
        const size_t mid = (low + high) / 2;
        const uint32_t oui = Key(rows[mid].oui);
        if (key == oui) {
            return Owner(table, rows[mid], mac);
        }
        if (key > oui) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return nullptr;
}
