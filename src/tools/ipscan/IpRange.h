#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// An IPv4 range and its walk. The walk starts at the device's own address and fans out
// up and down (own, own+1, own-1, own+2, ...), so the device's neighbours come first;
// past one end it goes on along the other side alone. Addresses here are 32-bit values in
// host byte order compared as unsigned numbers. The walk itself is not locked: a probe
// whose threads share one walk guards it.
class IpRange {
  public:
    // The adapter's subnet (address `address`, mask `mask`, host order), its directed
    // broadcast included; the walk starts at `address`. Without a mask, 255.255.255.0. A
    // mask of 255.255.255.255 leaves no subnet around the address: the range is the
    // address alone.
    static IpRange FromAdapter(uint32_t address, std::optional<uint32_t> mask);

    // Takes the two "IP range" texts. False, changing nothing, when either is not four
    // dotted decimal numbers of 0 to 255, or when the first is 0.0.0.0 or
    // 255.255.255.255 or above the last. The start stays when it lies inside the new
    // range, else it becomes the first address.
    bool SetFromTexts(const QString& firstText, const QString& lastText);

    // The number of a dotted text as SetFromTexts reads it; nothing when it is no address.
    static std::optional<uint32_t> ParseText(const QString& text);

    uint32_t First() const { return first_; }
    uint32_t Last() const { return last_; }
    uint32_t Start() const { return start_; }
    bool IsEmpty() const { return last_ == 0; }
    bool Contains(uint32_t address) const { return !IsEmpty() && address >= first_ && address <= last_; }
    // Addresses in the range; 0 when there is none. A whole address space needs 33 bits.
    uint64_t Count() const { return IsEmpty() ? 0 : uint64_t(last_) - first_ + 1; }

    // Puts the walk back at its start (the first address when the start is not set or
    // lies outside). Next never hands the start itself out: a probe serves it first by
    // other means (its queue, or probing it at once) and then calls SkipStart.
    void Reset();
    // Counts the start as handed out, so the walk goes upwards first: start+1, start-1, ...
    void SkipStart();
    // The next address of the walk; nothing once both sides are exhausted.
    std::optional<uint32_t> Next();

  private:
    uint32_t first_ = 0;
    uint32_t last_ = 0;
    uint32_t start_ = 0;
    // Cursors one step past each end are kept as they are (below 0, above
    // 255.255.255.255) instead of wrapping round, which would restart the walk.
    int64_t low_ = -1;
    int64_t high_ = 1;
    uint64_t steps_ = 0;
};
