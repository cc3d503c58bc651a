#include "IpRange.h"

#include <QStringList>

namespace {
constexpr uint32_t kDefaultMask = 0xFFFFFF00;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
}  // namespace

IpRange IpRange::FromAdapter(uint32_t address, std::optional<uint32_t> mask) {
    const uint32_t m = mask.value_or(kDefaultMask);
    IpRange r;
    if (m == kAllOnes) {
        r.first_ = address;
        r.last_ = address;
    } else {
        r.first_ = (address & m) + 1;
        r.last_ = (address & m) | ~m;
    }
    r.start_ = address;
    r.Reset();
    return r;
}

std::optional<uint32_t> IpRange::ParseText(const QString& text) {
    if (text.size() < 7 || text.size() > 15) {
        return std::nullopt;
    }
    const QStringList fields = text.split('.');
    if (fields.size() != 4) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const QString& field : fields) {
        if (field.isEmpty() || field.size() > 3) {
            return std::nullopt;
        }
        uint32_t number = 0;
        for (QChar c : field) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            number = number * 10 + uint32_t(c.unicode() - '0');
        }
        if (number > 255) {
            return std::nullopt;
        }
        value = value << 8 | number;
    }
    return value;
}

bool IpRange::SetFromTexts(const QString& firstText, const QString& lastText) {
    const std::optional<uint32_t> first = ParseText(firstText);
    const std::optional<uint32_t> last = ParseText(lastText);
    if (!first || !last || *first == 0 || *first == kAllOnes || *first > *last) {
        return false;
    }
    first_ = *first;
    last_ = *last;
    if (start_ < first_ || start_ > last_) {
        start_ = first_;
    }
    Reset();
    return true;
}

void IpRange::Reset() {
    // An adapter whose address is its subnet's own address (host part 0) starts outside.
    if (start_ == 0 || !Contains(start_)) {
        start_ = first_;
    }
    low_ = int64_t(start_) - 1;
    high_ = int64_t(start_) + 1;
    steps_ = 0;
}

void IpRange::SkipStart() {
    steps_ = 1;
}

std::optional<uint32_t> IpRange::Next() {
    if (IsEmpty()) {
        return std::nullopt;
    }
    const bool highFirst = steps_ % 2 == 1;
    for (int side = 0; side < 2; ++side) {
        if ((side == 0) == highFirst) {
            if (high_ <= int64_t(last_)) {
                ++steps_;
                return uint32_t(high_++);
            }
        } else if (low_ >= int64_t(first_)) {
            ++steps_;
            return uint32_t(low_--);
        }
    }
    return std::nullopt;
}
