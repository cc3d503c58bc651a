/*
 * Reads DHCPv4 leases from three clients' state formats into DhcpLease. The dhclient path
 * tokenizes the whole file with Tokens and walks the tokens for lease blocks. It feeds each
 * ';'-ended statement to ApplyStatement, which fills the lease and keeps dhcp-lease-time aside so
 * the start time can be worked out once the block closes. The networkd path reads KEY=value lines
 * through StateFileValue, and the NetworkManager path reads the [dhcp4] section through IniValue.
 * Both keep only dotted IPv4 text and reject a lease with no valid address.
 */
#include "DhcpLease.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "NetStateFiles.h"

namespace {

// A DHCPv4 lease names IPv4 servers only; anything else in its lists is dropped.
std::vector<std::string> Ipv4ServerList(std::string_view value) {
    std::vector<std::string> servers = ParseServerList(value);
    std::erase_if(servers, [](const std::string& s) { return !IsIpv4Text(s); });
    return servers;
}

// Splits dhclient's lease syntax into words, quoted strings and the marks { } ; ,
// Comments run from '#' to the end of the line.
std::vector<std::string> Tokens(std::string_view text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (c == '{' || c == '}' || c == ';' || c == ',') {
            tokens.emplace_back(1, c);
            ++i;
        } else if (c == '"') {
            std::string s;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                }
                s += text[i];
            }
            ++i;  // closing quote (or the end)
            tokens.push_back('"' + s);
        } else {
            const size_t start = i;
            while (i < text.size() && std::string_view(" \t\r\n#{};,\"").find(text[i]) == std::string_view::npos) {
                ++i;
            }
            tokens.emplace_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

bool ToNumber(std::string_view s, int64_t& value) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Both a parse error and trailing characters fail, so "3600s" is rejected rather than read as
    // 3600.
    return ec == std::errc() && end == s.data() + s.size();
}

// "W YYYY/MM/DD HH:MM:SS" in UTC, or "epoch N"; 0 when neither ("never" included).
time_t LeaseTime(const std::vector<std::string>& words) {
    int64_t n = 0;
    // words[0] is the statement keyword and words[1] the weekday or "epoch"; "expire epoch 1000"
    // gives 1000.
    if (words.size() >= 3 && words[1] == "epoch" && ToNumber(words[2], n) && n > 0) {
        return time_t(n);
    }
    if (words.size() < 4) {
        return 0;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // The %c catches trailing text: a word with anything after the day or the seconds fills four
    // fields, not three, and is rejected.
    if (std::sscanf(words[2].c_str(), "%d/%d/%d%c", &year, &month, &day, &tail) != 3 ||
        std::sscanf(words[3].c_str(), "%d:%d:%d%c", &hour, &minute, &second, &tail) != 3) {
        return 0;
    }
    // Second 60 is let through for a leap second; timegm reads the fields as UTC.
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60) {
        return 0;
    }
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

std::vector<std::string> Addresses(const std::vector<std::string>& words, size_t from) {
    std::vector<std::string> list;
    for (size_t i = from; i < words.size(); ++i) {
        if (IsIpv4Text(words[i])) {
            list.push_back(words[i]);
        }
    }
    return list;
}

std::string FirstAddress(const std::vector<std::string>& words, size_t from) {
    std::vector<std::string> list = Addresses(words, from);
    return list.empty() ? std::string() : list.front();
}

// One statement of a lease block, without its ';'.
void ApplyStatement(const std::vector<std::string>& w, DhcpLease& lease, int64_t& leaseTime) {
    if (w.empty()) {
        return;
    }
    // Only a quoted name counts; the leading '"' mark from Tokens is dropped.
    if (w[0] == "interface" && w.size() >= 2 && w[1].starts_with('"')) {
        lease.interface = w[1].substr(1);
    } else if (w[0] == "fixed-address") {
        lease.address = FirstAddress(w, 1);
    } else if (w[0] == "expire") {
        lease.expires = LeaseTime(w);
    } else if (w[0] == "option" && w.size() >= 3) {
        const std::string& name = w[1];
        if (name == "subnet-mask") {
            lease.mask = FirstAddress(w, 2);
        } else if (name == "routers") {
            lease.routers = Addresses(w, 2);
        } else if (name == "dhcp-server-identifier") {
            lease.server = FirstAddress(w, 2);
        } else if (name == "domain-name-servers") {
            lease.dnsServers = Addresses(w, 2);
        } else if (name == "netbios-name-servers") {
            lease.winsServers = Addresses(w, 2);
        } else if (name == "dhcp-lease-time" && !ToNumber(w[2], leaseTime)) {
            leaseTime = 0;
        }
    }
}

// The text when it is a dotted IPv4 address, else empty.
std::string Ipv4OrEmpty(std::string text) {
    return IsIpv4Text(text) ? text : std::string();
}

std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Trailing spaces and a CR are trimmed so CRLF files and padded lines compare alike.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        if (line.starts_with('[')) {
            // Any other section header ends the wanted one, so the same key under a later section
            // is not taken.
            inSection = line == "[" + std::string(section) + "]";
        } else if (inSection && line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<DhcpLease> ParseDhclientLeases(std::string_view text) {
    std::vector<DhcpLease> leases;
    const std::vector<std::string> tokens = Tokens(text);
    size_t i = 0;
    while (i < tokens.size()) {
        // Only "lease { ... }" blocks are IPv4 leases; anything else (lease6, default-duid)
        // is stepped over, nested blocks included.
        if (tokens[i] != "lease" || i + 1 >= tokens.size() || tokens[i + 1] != "{") {
            // A block opened by anything other than lease is skipped up to its matching '}',
            // counting depth, so lease6 { ia-na { ... } } is stepped over as a whole. Other
            // tokens, a stray '}' among them, are passed one at a time.
            if (tokens[i] == "{") {
                int depth = 1;
                for (++i; i < tokens.size() && depth > 0; ++i) {
                    depth += tokens[i] == "{" ? 1 : tokens[i] == "}" ? -1 : 0;
                }
            } else {
                ++i;
            }
            continue;
        }
        i += 2;
        DhcpLease lease;
        int64_t leaseTime = 0;
        std::vector<std::string> statement;
        bool closed = false;
        for (; i < tokens.size(); ++i) {
            const std::string& t = tokens[i];
            if (t == "}") {
                closed = true;
                ++i;
                break;
            }
            if (t == "{") {
                // i is left at the '{' and closed stays false, so this lease is dropped. The outer
                // loop then skips that nested block and steps over the rest of the damaged block
                // token by token.
                break;  // no nested blocks in an IPv4 lease: a damaged block
            }
            if (t == ";") {
                ApplyStatement(statement, lease, leaseTime);
                statement.clear();
            } else if (t != ",") {
                statement.push_back(t);
            }
        }
        if (closed && !lease.address.empty()) {
            // The start is the expiry less the lease time: expires 10000 with dhcp-lease-time 3600
            // gives obtained 6400. Without a usable lease time, obtained stays 0.
            if (leaseTime > 0 && lease.expires > leaseTime) {
                lease.obtained = lease.expires - time_t(leaseTime);
            }
            leases.push_back(std::move(lease));
        }
    }
    return leases;
}

std::optional<DhcpLease> ParseNetworkdLease(std::string_view text, time_t written) {
    DhcpLease lease;
    lease.address = StateFileValue(text, "ADDRESS");
    if (!IsIpv4Text(lease.address)) {
        return std::nullopt;
    }
    lease.mask = Ipv4OrEmpty(StateFileValue(text, "NETMASK"));
    lease.server = Ipv4OrEmpty(StateFileValue(text, "SERVER_ADDRESS"));
    lease.routers = Ipv4ServerList(StateFileValue(text, "ROUTER"));
    lease.dnsServers = Ipv4ServerList(StateFileValue(text, "DNS"));
    int64_t lifetime = 0;
    // Without a modification time neither time is set. With written 5000 and LIFETIME=86400,
    // expires is 91400; a lifetime over INT32_MAX or not a number leaves expires 0.
    if (written > 0) {
        lease.obtained = written;
        if (ToNumber(StateFileValue(text, "LIFETIME"), lifetime) && lifetime > 0 && lifetime <= INT32_MAX) {
            lease.expires = written + time_t(lifetime);
        }
    }
    return lease;
}

std::optional<DhcpLease> ParseNetworkManagerLease(std::string_view text) {
    DhcpLease lease;
    lease.address = IniValue(text, "dhcp4", "ip_address").value_or("");
    if (!IsIpv4Text(lease.address)) {
        return std::nullopt;
    }
    lease.mask = Ipv4OrEmpty(IniValue(text, "dhcp4", "subnet_mask").value_or(""));
    lease.server = Ipv4OrEmpty(IniValue(text, "dhcp4", "dhcp_server_identifier").value_or(""));
    lease.routers = Ipv4ServerList(IniValue(text, "dhcp4", "routers").value_or(""));
    lease.dnsServers = Ipv4ServerList(IniValue(text, "dhcp4", "domain_name_servers").value_or(""));
    lease.winsServers = Ipv4ServerList(IniValue(text, "dhcp4", "netbios_name_servers").value_or(""));
    int64_t expiry = 0;
    int64_t leaseTime = 0;
    // expiry is taken as an absolute time; with expiry 10000 and dhcp_lease_time 3600, obtained is
    // 6400.
    if (ToNumber(IniValue(text, "dhcp4", "expiry").value_or(""), expiry) && expiry > 0) {
        lease.expires = time_t(expiry);
        if (ToNumber(IniValue(text, "dhcp4", "dhcp_lease_time").value_or(""), leaseTime) && leaseTime > 0 &&
            expiry > leaseTime) {
            lease.obtained = time_t(expiry - leaseTime);
        }
    }
    return lease;
}
