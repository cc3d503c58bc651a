#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <unordered_map>

// A set of IPv4 addresses, one bit each: a probe's seen set. Bits are kept in blocks of
// 65536 addresses made when an address of the block first arrives, so a scan of a /8
// holds 2 MB however far it gets, and a small range only its own block.
class AddressSet {
  public:
    // False when the address was there already.
    bool Insert(uint32_t address) {
        std::unique_ptr<Block>& block = blocks_[address >> 16];
        if (!block) {
            block = std::make_unique<Block>();
        }
        const uint32_t bit = address & 0xFFFF;
        if (block->test(bit)) {
            return false;
        }
        block->set(bit);
        return true;
    }
    bool Contains(uint32_t address) const {
        auto it = blocks_.find(address >> 16);
        return it != blocks_.end() && it->second->test(address & 0xFFFF);
    }
    void Clear() { blocks_.clear(); }

  private:
    using Block = std::bitset<65536>;
    std::unordered_map<uint32_t, std::unique_ptr<Block>> blocks_;
};
