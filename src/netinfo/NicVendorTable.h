#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The maker of a network adapter from the first three bytes (the OUI) of its MAC
// address. The table is constant data compiled in (NicVendorTableData.cpp, written by
// scripts/make-vendor-table); the object holds no state and may live on the stack.
class NicVendorTable {
  public:
    struct Entry {
        const char* name;  // short title-case ASCII name, at most 60 characters
        uint8_t oui[3];    // most significant byte first
        uint8_t pad;
    };

    // The vendor of the MAC whose first three bytes `mac` points to, or nullptr when the
    // OUI is not in the table. The name lives as long as the program; never free it.
    const char* Lookup(const uint8_t* mac) const { return Lookup(Entries(), mac); }

    // The same search over any table sorted by OUI; for an OUI listed more than once it
    // returns the row the bisection meets first.
    static const char* Lookup(std::span<const Entry> table, const uint8_t* mac);

    static std::span<const Entry> Entries() { return {kEntries, kEntryCount}; }

  private:
    static const Entry kEntries[];
    static const size_t kEntryCount;
};
