/*
 * Parses counter tables in the layout of /proc/net/snmp. There, a line of names after a group
 * label and colon is followed by a line of values with the same label. Each such pair of lines
 * becomes one group mapping names to values.
 */
#include "SnmpCounters.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        const size_t end = std::min(line.find_first_of(" \t\r"), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

bool IsNumber(std::string_view word, int64_t& value) {
    const char* end = word.data() + word.size();
    // from_chars takes a leading '-' but not '+'. An out-of-range value or trailing characters
    // make the word no number.
    const auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

std::map<std::string, std::map<std::string, int64_t>> ParseSnmpCounters(std::string_view text) {
    std::map<std::string, std::map<std::string, int64_t>> groups;
    std::string_view pendingGroup;
    std::vector<std::string_view> pendingNames;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // The min keeps the removal inside the text when the last line has no '\n'.
        text.remove_prefix(std::min(end + 1, text.size()));

        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            pendingNames.clear();
            continue;
        }
        const std::string_view group = line.substr(0, colon);
        std::vector<std::string_view> words = Words(line.substr(colon + 1));
        int64_t first = 0;
        const bool values = !words.empty() && IsNumber(words[0], first);
        // A line with no words, or whose first word is no number, is a names line, kept for the
        // next line only.
        if (!values) {
            pendingGroup = group;
            pendingNames = std::move(words);
            continue;
        }
        // The values line must directly follow names of the same group and count. For example,
        // "Ip: Forwarding DefaultTTL" then "Ip: 1 64" gives Ip = {Forwarding: 1, DefaultTTL: 64}.
        // Any other values line is dropped.
        if (group != pendingGroup || words.size() != pendingNames.size()) {
            pendingNames.clear();
            continue;
        }
        std::map<std::string, int64_t> counters;
        for (size_t i = 0; i < words.size(); ++i) {
            int64_t value = 0;
            if (!IsNumber(words[i], value)) {
                // One word that is no number drops the whole group.
                counters.clear();
                break;
            }
            counters[std::string(pendingNames[i])] = value;
        }
        if (!counters.empty()) {
            // A group seen again replaces the earlier one. A name repeated within a line keeps its
            // last value.
            groups[std::string(group)] = std::move(counters);
        }
        pendingNames.clear();
    }
    return groups;
}
