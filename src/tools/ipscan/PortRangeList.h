#pragma once

#include <QString>
#include <cstdint>
#include <iterator>
#include <vector>

// The ports a TCP port scan tries, from the text the user types ("1-80, 81, 82-1024"):
// ranges kept sorted and disjoint, ranges that overlap or touch merged into one.
//
// Grammar: the text is read up to its first character that is not a digit, '-', ',', ';',
// space or tab, spaces and tabs dropped, at most 1024 characters kept. Items are separated
// by ',' or ';' (empty ones skipped): "N", "N-M", "N-" (to 65535), "-M" (from 1) and "-"
// (1 to 65535). A number has 1 to 9 digits and only its low 16 bits count; a number of 10
// or more digits makes the whole text invalid.
//
// Port 0 is never in the list: it cannot be connected to, and a list that counted it
// would promise attempts that never happen, so a scan's progress would stop short of the
// end. A reversed item ("100-50") is read with its bounds swapped; an item with more than
// one '-' ("1-2-3") is skipped.
class PortRangeList {
  public:
    struct Range {
        uint16_t low;
        uint16_t high;
        bool operator==(const Range&) const = default;
    };

    // The ports in ascending order.
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint16_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const uint16_t*;
        using reference = uint16_t;

        Iterator() = default;
        Iterator(const std::vector<Range>* ranges, size_t index)
            : ranges_(ranges), index_(index), port_(index < ranges->size() ? (*ranges)[index].low : 0) {}
        uint16_t operator*() const { return uint16_t(port_); }
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_ && port_ == other.port_; }

      private:
        const std::vector<Range>* ranges_ = nullptr;
        size_t index_ = 0;
        uint32_t port_ = 0;
    };

    // Empties the list and reads `text` into it. False, leaving the list empty, when the
    // text is invalid or gives no port.
    bool Parse(const QString& text);

    // Adds the ports low to high (swapped when reversed; port 0 left out), merging.
    void Insert(uint32_t low, uint32_t high);
    void Clear() { ranges_.clear(); }

    const std::vector<Range>& Ranges() const { return ranges_; }
    bool IsEmpty() const { return ranges_.empty(); }
    // The number of ports, 0 to 65535.
    uint32_t Count() const;

    Iterator begin() const { return Iterator(&ranges_, 0); }
    Iterator end() const { return Iterator(&ranges_, ranges_.size()); }

  private:
    // The text's items; false for a number of 10 or more digits.
    bool ParseItems(const QString& filtered);

    std::vector<Range> ranges_;
};
