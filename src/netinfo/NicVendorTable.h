#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The maker of a network adapter from its MAC address. Most makers own whole OUIs (the
// first three bytes); some OUIs are split into smaller blocks (28- or 36-bit prefixes)
// with owners of their own, and a MAC inside such a block gets the block's owner. The
// table is constant data compiled in (NicVendorTableData.cpp, written by
// scripts/make-vendor-table); the object holds no state and may live on the stack.
//
// Rows and blocks name their owner by its offset in one text of names rather than by a
// pointer: the loader would have to fix up fifty thousand pointers at every start of
// the program, and keep the pages it wrote them to.
class NicVendorTable {
  public:
    // A block carved out of one OUI: the MACs of that OUI whose last three bytes, read
    // as a number, lie in [first, last].
    struct Block {
        uint32_t name;  // offset of the owner's name in the table's names
        uint32_t first;
        uint32_t last;
    };

    struct Entry {
        uint32_t name;   // offset of the owner's name in the table's names
        uint8_t oui[3];  // most significant byte first
        uint8_t pad;
        // The blocks of this OUI, sorted by first and not overlapping; none for most.
        uint16_t firstBlock = 0;
        uint16_t blockCount = 0;
    };

    // Rows sorted by OUI, the blocks they point into, and the names: short title-case
    // ASCII texts of at most 60 characters, each ended by a NUL, one after the other.
    struct Table {
        std::span<const Entry> entries;
        std::span<const Block> blocks;
        const char* names = nullptr;

        const char* Name(uint32_t offset) const { return names + offset; }
    };

    // The vendor of the MAC whose six bytes `mac` points to: the owner of the smallest
    // block that holds it, or nullptr when its OUI is not in the table. The bytes after
    // the OUI are read only for an OUI that is split into blocks. The name lives as long
    // as the program; never free it.
    const char* Lookup(const uint8_t* mac) const { return Lookup(Builtin(), mac); }

    // The same search over any table; for an OUI listed more than once it uses the row
    // the bisection meets first.
    static const char* Lookup(const Table& table, const uint8_t* mac);

    static Table Builtin() { return {{kEntries, kEntryCount}, {kBlocks, kBlockCount}, kNames}; }
    static std::span<const Entry> Entries() { return Builtin().entries; }
    static std::span<const Block> Blocks() { return Builtin().blocks; }
    static const char* Name(uint32_t offset) { return kNames + offset; }

  private:
    static const Entry kEntries[];
    static const size_t kEntryCount;
    static const Block kBlocks[];
    static const size_t kBlockCount;
    static const char kNames[];
};
