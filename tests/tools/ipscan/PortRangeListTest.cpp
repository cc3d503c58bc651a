#include <gtest/gtest.h>

#include <vector>

#include "PortRangeList.h"

namespace {

using Ranges = std::vector<PortRangeList::Range>;

struct Case {
    QString text;
    Ranges ranges;  // empty: the text is refused
    uint32_t count;
};

// The texts users type, the ones that trip a naive reader, and the ones that used to go
// wrong: a merge with a range ending at 65535, port 0 (typed, or 65536 read modulo), a
// reversed item, a number of ten digits after good items.
const Case kCases[] = {
    {"1-80, 81, 82-1024", {{1, 1024}}, 1024},
    {"80;22;21-23", {{21, 23}, {80, 80}}, 4},
    {"-100", {{1, 100}}, 100},
    {"1000-", {{1000, 65535}}, 64536},
    {"-", {{1, 65535}}, 65535},
    {"80 abc 443", {{80, 80}}, 1},
    {"8\t0 , 4 43", {{80, 80}, {443, 443}}, 2},
    {",,;80;;", {{80, 80}}, 1},
    {"1,3,5,2,4", {{1, 5}}, 5},
    {"10-20,15-30,31,5", {{5, 5}, {10, 31}}, 23},
    {"20-30, 1-100, 200", {{1, 100}, {200, 200}}, 101},
    {"1000-, 2000", {{1000, 65535}}, 64536},
    {"65535, 1-65534", {{1, 65535}}, 65535},
    {"65535, 65534", {{65534, 65535}}, 2},
    {"0", {}, 0},
    {"65536", {}, 0},
    {"0, 65536, 131072", {}, 0},
    {"0-5", {{1, 5}}, 5},
    {"65616", {{80, 80}}, 1},
    {"123456789", {{52501, 52501}}, 1},
    {"100-50", {{50, 100}}, 51},
    {"-0", {{1, 1}}, 1},
    {"1-2-3, 7", {{7, 7}}, 1},
    {"80, 1234567890", {}, 0},
    {"1234567890, 80", {}, 0},
    {"0000000080", {}, 0},
    {"", {}, 0},
    {"abc", {}, 0},
    {"x80", {}, 0},
    // At most 1024 characters are read, counted after spaces are dropped.
    {QString(1023, ',') + "80", {{8, 8}}, 1},
    {QString(2000, ' ') + "80", {{80, 80}}, 1},
};

TEST(PortRangeList, TextsGiveTheirRangesCountsAndAscendingPorts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        PortRangeList list;
        list.Insert(7, 9);  // reading starts from an empty list
        EXPECT_EQ(list.Parse(c.text), !c.ranges.empty());
        EXPECT_EQ(list.Ranges(), c.ranges);
        EXPECT_EQ(list.Count(), c.count);
        std::vector<uint16_t> expected;
        for (const PortRangeList::Range& r : c.ranges) {
            for (uint32_t p = r.low; p <= r.high; ++p) {
                expected.push_back(uint16_t(p));
            }
        }
        EXPECT_EQ(std::vector<uint16_t>(list.begin(), list.end()), expected);
    }
}

}  // namespace
