/*
 * Pulls name-server addresses and key values out of resolv.conf text and systemd state files.
 * ForEachLine splits text at newlines and trims blanks, tabs and carriage returns from each line.
 * The resolv.conf reader and ParseServerList keep only entries that inet_pton accepts as IPv4 or
 * IPv6, and both put IPv4 addresses first while keeping the file's order within each family.
 */
#include "NetStateFiles.h"

#include <algorithm>

#include <arpa/inet.h>

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
    while (!text.empty()) {
        // For a last line without a newline, `end` is npos and substr takes the rest. A trailing
        // newline produces no extra empty line, since the loop stops once the text is empty.
        const size_t end = text.find('\n');
        fn(Trim(text.substr(0, end)));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

}  // namespace

bool IsIpv4Text(std::string_view text) {
    if (text.empty() || text.size() > 15) {
        return false;
    }
    const std::string s(text);
    in_addr a{};
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

bool IsIpv6Text(std::string_view text) {
    // INET6_ADDRSTRLEN counts the terminating NUL, so at most 45 characters can pass.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) {
        return false;
    }
    const std::string s(text);
    in6_addr a{};
    return inet_pton(AF_INET6, s.c_str(), &a) == 1;
}

std::vector<std::string> ParseResolvConfServers(std::string_view text) {
    std::vector<std::string> servers;
    ForEachLine(text, [&](std::string_view line) {
        constexpr std::string_view kKey = "nameserver";
        // The key must be followed by a blank, so "nameservers" or a bare "nameserver" line is
        // skipped.
        if (!line.starts_with(kKey) || line.size() == kKey.size() ||
            (line[kKey.size()] != ' ' && line[kKey.size()] != '\t')) {
            return;
        }
        for (const std::string& s : ParseServerList(line.substr(kKey.size()))) {
            servers.push_back(s);
            break;  // one address per nameserver line
        }
    });
    std::stable_partition(servers.begin(), servers.end(), [](const std::string& s) { return IsIpv4Text(s); });
    return servers;
}

std::string StateFileValue(std::string_view text, std::string_view key) {
    std::string value;
    bool found = false;
    ForEachLine(text, [&](std::string_view line) {
        // Only the first matching line counts, even when its value is empty. "KEY =x" does not
        // match, because the '=' must follow the key directly.
        if (!found && line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            value = std::string(Trim(line.substr(key.size() + 1)));
            found = true;
        }
    });
    return value;
}

std::vector<std::string> ParseServerList(std::string_view value) {
    std::vector<std::string> servers;
    while (!value.empty()) {
        const size_t start = value.find_first_not_of(" \t,;");
        if (start == std::string_view::npos) {
            break;
        }
        value.remove_prefix(start);
        size_t end = value.find_first_of(" \t,;");
        std::string_view item = value.substr(0, end);
        // For the last item, `end` is npos, so the whole rest of the text is removed.
        value.remove_prefix(end == std::string_view::npos ? value.size() : end);
        // systemd writes "address#server-name" and, for other ports, "address:port".
        item = item.substr(0, item.find('#'));
        if (item.find(':') != std::string_view::npos && item.find('.') != std::string_view::npos) {
            item = item.substr(0, item.find(':'));
        }
        if (IsIpv4Text(item) || IsIpv6Text(item)) {
            servers.emplace_back(item);
        }
    }
    // IPv6 servers follow the IPv4 ones, each family in the file's order.
    std::stable_partition(servers.begin(), servers.end(), [](const std::string& s) { return IsIpv4Text(s); });
    return servers;
}
