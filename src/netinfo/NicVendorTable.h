#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The maker of a network adapter from its MAC address. Most makers own whole OUIs (the
// first three bytes); some OUIs are split into smaller blocks (28- or 36-bit prefixes)
// with owners of their own, and a MAC inside such a block gets the block's owner. The
// table is constant data compiled in (NicVendorTableData.cpp, written by
// scripts/make-vendor-table); the object holds no state and may live on the stack.
class NicVendorTable {
  public:
    // A block carved out of one OUI: the MACs of that OUI whose last three bytes, read
    // as a number, lie in [first, last].
    struct Block {
        const char* name;  // short title-case ASCII name, at most 60 characters
        uint32_t first;
        uint32_t last;
    };

    struct Entry {
        const char* name;  // short title-case ASCII name, at most 60 characters
        uint8_t oui[3];    // most significant byte first
        uint8_t pad;
        // The blocks of this OUI, sorted by first and not overlapping; none for most.
        uint16_t firstBlock = 0;
        uint16_t blockCount = 0;
    };

    // The vendor of the MAC whose six bytes `mac` points to: the owner of the smallest
    // block that holds it, or nullptr when its OUI is not in the table. The bytes after
    // the OUI are read only for an OUI that is split into blocks. The name lives as long
    // as the program; never free it.
    const char* Lookup(const uint8_t* mac) const { return Lookup(Entries(), mac, Blocks()); }

    // The same search over any table sorted by OUI, whose rows point into `blocks`; for
    // an OUI listed more than once it uses the row the bisection meets first.
    static const char* Lookup(std::span<const Entry> table, const uint8_t* mac, std::span<const Block> blocks = {});

    static std::span<const Entry> Entries() { return {kEntries, kEntryCount}; }
    static std::span<const Block> Blocks() { return {kBlocks, kBlockCount}; }

  private:
    static const Entry kEntries[];
    static const size_t kEntryCount;
    static const Block kBlocks[];
    static const size_t kBlockCount;
};
