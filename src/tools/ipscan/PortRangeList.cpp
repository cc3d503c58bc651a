#include "PortRangeList.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

constexpr qsizetype kMaxText = 1024;
constexpr qsizetype kMaxDigits = 9;
constexpr uint32_t kLastPort = 65535;

bool Kept(QChar c) {
    return (c >= '0' && c <= '9') || c == '-' || c == ',' || c == ';' || c == ' ' || c == '\t';
}

// The text up to its first foreign character, without spaces and tabs.
QString Filtered(const QString& text) {
    QString kept;
    for (QChar c : text) {
        if (!Kept(c)) {
            break;
        }
        if (c != ' ' && c != '\t') {
            kept += c;
        }
    }
    return kept.left(kMaxText);
}

}  // namespace

PortRangeList::Iterator& PortRangeList::Iterator::operator++() {
    if (port_ < (*ranges_)[index_].high) {
        ++port_;
    } else if (++index_ < ranges_->size()) {
        port_ = (*ranges_)[index_].low;
    } else {
        port_ = 0;
    }
    return *this;
}

bool PortRangeList::Parse(const QString& text) {
    Clear();
    if (!ParseItems(Filtered(text))) {
        Clear();
        return false;
    }
    return !IsEmpty();
}

bool PortRangeList::ParseItems(const QString& filtered) {
    const QStringList items = filtered.split(QRegularExpression("[,;]"), Qt::SkipEmptyParts);
    // A number too long to read invalidates the whole text, also the items before it.
    for (const QString& item : items) {
        for (const QString& number : item.split('-')) {
            if (number.size() > kMaxDigits) {
                return false;
            }
        }
    }
    for (const QString& item : items) {
        const QStringList numbers = item.split('-');
        if (numbers.size() > 2) {
            continue;
        }
        // Only the low 16 bits of a number count.
        const auto port = [](const QString& number, uint32_t none) -> uint32_t {
            return number.isEmpty() ? none : number.toUInt() & 0xFFFF;
        };
        if (numbers.size() == 1) {
            const uint32_t p = port(numbers[0], 0);
            Insert(p, p);
        } else {
            Insert(port(numbers[0], 1), port(numbers[1], kLastPort));
        }
    }
    return true;
}

void PortRangeList::Insert(uint32_t low, uint32_t high) {
    if (low > high) {
        std::swap(low, high);
    }
    low = std::max<uint32_t>(low, 1);
    if (high < low) {
        return;  // port 0 alone
    }
    // Compared in 32 bits: "high + 1" of a range that ends at 65535 must not wrap to 0.
    auto first = std::find_if(ranges_.begin(), ranges_.end(), [&](const Range& r) { return r.high + 1u >= low; });
    auto last = first;
    for (; last != ranges_.end() && last->low <= high + 1u; ++last) {
        low = std::min<uint32_t>(low, last->low);
        high = std::max<uint32_t>(high, last->high);
    }
    first = ranges_.erase(first, last);
    ranges_.insert(first, Range{uint16_t(low), uint16_t(high)});
}

uint32_t PortRangeList::Count() const {
    uint32_t count = 0;
    for (const Range& r : ranges_) {
        count += uint32_t(r.high) - r.low + 1;
    }
    return count;
}
