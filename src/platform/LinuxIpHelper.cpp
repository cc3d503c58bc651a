#include "LinuxIpHelper.h"

// <net/if.h> before any <linux/...> header: the two define the same names otherwise.
#include <net/if.h>
//
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_arp.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/route.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "NetStateFiles.h"
#include "Netlink.h"

extern char** environ;

namespace {

std::string Dotted(const void* bytes) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, bytes, text, sizeof text);
    return text;
}

std::string MaskOfPrefix(int prefix) {
    const uint32_t mask = prefix <= 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1);
    const uint32_t net = htonl(mask);
    return Dotted(&net);
}

std::string Ipv4Of(nl_addr* a) {
    if (a == nullptr || nl_addr_get_family(a) != AF_INET || nl_addr_get_len(a) != 4) {
        return {};
    }
    return Dotted(nl_addr_get_binary_addr(a));
}

uint32_t TypeOf(rtnl_link* link) {
    const std::string wireless = std::string("/sys/class/net/") + rtnl_link_get_name(link) + "/wireless";
    switch (rtnl_link_get_arptype(link)) {
        case ARPHRD_ETHER:
            return access(wireless.c_str(), F_OK) == 0 ? AdapterInfo::kTypeIeee80211 : AdapterInfo::kTypeEthernet;
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_PRISM:
        case ARPHRD_IEEE80211_RADIOTAP:
            return AdapterInfo::kTypeIeee80211;
        case ARPHRD_LOOPBACK:
            return AdapterInfo::kTypeLoopback;
        case ARPHRD_PPP:
            return AdapterInfo::kTypePpp;
        case ARPHRD_SLIP:
            return AdapterInfo::kTypeSlip;
        case ARPHRD_IEEE802_TR:
            return AdapterInfo::kTypeTokenRing;
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
        case ARPHRD_IPGRE:
        case ARPHRD_NONE:
            return AdapterInfo::kTypeTunnel;
        default:
            return AdapterInfo::kTypeOther;
    }
}

// Links, their IPv4 addresses and (with `withGateways`) default gateways, loopback left
// out (the tools never show nor scan it). The gateways take a read of the whole routing
// table, which can hold thousands of routes: only the adapter list needs them.
Error ReadLinks(std::vector<AdapterInfo>& adapters, bool withGateways = true) {
    NlSocket socket;
    NlCache links, addresses, routes;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    nl_sock* sk = socket.get();
    if (Error e = AllocCache(links, [&](nl_cache** c) { return rtnl_link_alloc_cache(sk, AF_UNSPEC, c); })) {
        return e;
    }
    if (Error e = AllocCache(addresses, [&](nl_cache** c) { return rtnl_addr_alloc_cache(sk, c); })) {
        return e;
    }
    if (withGateways) {
        if (Error e = AllocCache(routes, [&](nl_cache** c) { return rtnl_route_alloc_cache(sk, AF_INET, 0, c); })) {
            return e;
        }
    }

    for (auto* link = First<rtnl_link>(links.get()); link != nullptr; link = Next(link)) {
        if ((rtnl_link_get_flags(link) & IFF_LOOPBACK) != 0 || rtnl_link_get_arptype(link) == ARPHRD_LOOPBACK) {
            continue;
        }
        AdapterInfo a;
        a.name = rtnl_link_get_name(link);
        a.index = uint32_t(rtnl_link_get_ifindex(link));
        if (const char* alias = rtnl_link_get_ifalias(link)) {
            a.description = alias;
        }
        if (nl_addr* mac = rtnl_link_get_addr(link); mac != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(nl_addr_get_binary_addr(mac));
            a.mac.assign(bytes, bytes + std::min<unsigned>(nl_addr_get_len(mac), 8));
        }
        a.type = TypeOf(link);
        adapters.push_back(std::move(a));
    }

    // The kernel lists a link's primary addresses before its secondaries; the first
    // primary is the one the link's traffic comes from.
    for (auto* addr = First<rtnl_addr>(addresses.get()); addr != nullptr; addr = Next(addr)) {
        const auto index = uint32_t(rtnl_addr_get_ifindex(addr));
        auto it =
            std::find_if(adapters.begin(), adapters.end(), [&](const AdapterInfo& a) { return a.index == index; });
        nl_addr* ipv6 = rtnl_addr_get_local(addr);
        if (it != adapters.end() && ipv6 != nullptr && nl_addr_get_family(ipv6) == AF_INET6 &&
            nl_addr_get_len(ipv6) == 16) {
            char text[INET6_ADDRSTRLEN] = {};
            inet_ntop(AF_INET6, nl_addr_get_binary_addr(ipv6), text, sizeof text);
            it->ipv6Addresses.emplace_back(text);
        }
        if (rtnl_addr_get_family(addr) != AF_INET) {
            continue;
        }
        const std::string local = Ipv4Of(rtnl_addr_get_local(addr));
        if (it == adapters.end() || local.empty()) {
            continue;
        }
        AdapterInfo::AddressEntry entry{local, MaskOfPrefix(rtnl_addr_get_prefixlen(addr))};
        if (it->currentAddress.address.empty() && (rtnl_addr_get_flags(addr) & IFA_F_SECONDARY) == 0) {
            it->currentAddress = entry;
        }
        it->addressList.push_back(std::move(entry));
    }

    for (auto* route = routes ? First<rtnl_route>(routes.get()) : nullptr; route != nullptr; route = Next(route)) {
        nl_addr* dst = rtnl_route_get_dst(route);
        if (rtnl_route_get_table(route) != RT_TABLE_MAIN || rtnl_route_get_type(route) != RTN_UNICAST ||
            (dst != nullptr && nl_addr_get_prefixlen(dst) != 0)) {
            continue;
        }
        const int hops = rtnl_route_get_nnexthops(route);
        for (int n = 0; n < hops; ++n) {
            rtnl_nexthop* hop = rtnl_route_nexthop_n(route, n);
            const std::string gateway = Ipv4Of(rtnl_route_nh_get_gateway(hop));
            const auto index = uint32_t(rtnl_route_nh_get_ifindex(hop));
            for (AdapterInfo& a : adapters) {
                if (a.index == index && !gateway.empty()) {
                    a.gatewayList.push_back({gateway, "255.255.255.255"});
                }
            }
        }
    }
    return {};
}

// The IPv6 addresses of link `index` that NetworkManager's reapply could remove: global
// ones without a lifetime, set by hand or by a profile (nothing here tells the two apart).
// Link-local ones and those with a lifetime (autoconfiguration, DHCPv6) are the manager's.
Error CountFixedIpv6(uint32_t index, size_t& fixed) {
    fixed = 0;
    NlSocket socket;
    NlCache addresses;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    nl_sock* sk = socket.get();
    if (Error e = AllocCache(addresses, [&](nl_cache** c) { return rtnl_addr_alloc_cache(sk, c); })) {
        return e;
    }
    for (auto* addr = First<rtnl_addr>(addresses.get()); addr != nullptr; addr = Next(addr)) {
        if (uint32_t(rtnl_addr_get_ifindex(addr)) == index && rtnl_addr_get_family(addr) == AF_INET6 &&
            rtnl_addr_get_scope(addr) != RT_SCOPE_LINK && (rtnl_addr_get_flags(addr) & IFA_F_PERMANENT) != 0) {
            ++fixed;
        }
    }
    return {};
}

std::optional<std::string> ReadFile(const std::string& path, time_t* modified = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // State files are small; a huge one is not what we think it is. Read in pieces:
    // a buffer of the limit's size would be cleared for every file of a few lines.
    constexpr size_t kLimit = 4 * 1024 * 1024;
    std::string buffer;
    char piece[16 * 1024];
    while (buffer.size() < kLimit && in.read(piece, sizeof piece).gcount() > 0) {
        buffer.append(piece, size_t(in.gcount()));
    }
    buffer.resize(std::min(buffer.size(), kLimit));
    if (modified != nullptr) {
        struct stat st {};
        *modified = stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
    }
    return buffer;
}

bool HasAddress(const AdapterInfo& a, const std::string& address) {
    return std::any_of(a.addressList.begin(), a.addressList.end(),
                       [&](const AdapterInfo::AddressEntry& e) { return e.address == address; });
}

bool IniFlag(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos ||
           ("\n" + text).find("\n" + line + "\r\n") != std::string::npos;
}

// `text` with every "{if}" replaced by the interface name.
std::string ForInterface(const std::string& text, const std::string& name) {
    std::string out = text;
    for (size_t at = out.find("{if}"); at != std::string::npos; at = out.find("{if}", at + name.size())) {
        out.replace(at, 4, name);
    }
    return out;
}

}  // namespace

bool LinuxIpHelper::IsSafeInterfaceName(const std::string& name) {
    if (name.empty() || name.size() >= IFNAMSIZ || name[0] == '-') {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == ':' || c == '\0' || static_cast<unsigned char>(c) <= ' ' ||
               static_cast<unsigned char>(c) >= 0x7F;
    });
}

std::optional<DhcpLease> LinuxIpHelper::CurrentLease(const AdapterInfo& adapter) const {
    const std::string index = std::to_string(adapter.index);
    if (auto text = ReadFile(config_.networkManagerDevices + "/" + index)) {
        if (auto lease = ParseNetworkManagerLease(*text); lease && HasAddress(adapter, lease->address)) {
            return lease;
        }
    }
    time_t written = 0;
    if (auto text = ReadFile(config_.networkdState + "/leases/" + index, &written)) {
        if (auto lease = ParseNetworkdLease(*text, written); lease && HasAddress(adapter, lease->address)) {
            return lease;
        }
    }
    if (!IsSafeInterfaceName(adapter.name)) {
        return std::nullopt;
    }
    const time_t now = time(nullptr);
    for (const std::string& pattern : config_.leaseFiles) {
        auto text = ReadFile(ForInterface(pattern, adapter.name));
        if (!text) {
            continue;
        }
        std::vector<DhcpLease> leases = ParseDhclientLeases(*text);
        for (auto it = leases.rbegin(); it != leases.rend(); ++it) {
            if ((it->interface.empty() || it->interface == adapter.name) && HasAddress(adapter, it->address) &&
                (it->expires == 0 || it->expires > now)) {
                return *it;
            }
        }
    }
    return std::nullopt;
}

LinuxIpHelper::Manager LinuxIpHelper::ManagerOf(uint32_t index) const {
    const std::string id = std::to_string(index);
    if (auto text = ReadFile(config_.networkManagerDevices + "/" + id); text && IniFlag(*text, "managed=true")) {
        return Manager::NetworkManager;
    }
    if (auto text = ReadFile(config_.networkdState + "/links/" + id)) {
        if (StateFileValue(*text, "ADMIN_STATE") == "configured" && !StateFileValue(*text, "NETWORK_FILE").empty()) {
            return Manager::Networkd;
        }
    }
    return Manager::DhcpClient;
}

Error LinuxIpHelper::GetAdapters(std::vector<AdapterInfo>& adapters) {
    adapters.clear();
    if (Error e = ReadLinks(adapters)) {
        adapters.clear();
        return e;
    }
    for (AdapterInfo& a : adapters) {
        if (auto lease = CurrentLease(a)) {
            a.dhcpEnabled = true;
            a.dhcpServer = {lease->server, "255.255.255.255"};
            a.leaseObtained = lease->obtained;
            a.leaseExpires = lease->expires;
            if (!lease->winsServers.empty()) {
                a.haveWins = true;
                a.primaryWins = {lease->winsServers[0], "255.255.255.255"};
                if (lease->winsServers.size() > 1) {
                    a.secondaryWins = {lease->winsServers[1], "255.255.255.255"};
                }
            }
        }
    }
    return {};
}

Error LinuxIpHelper::GetAdapterIndex(const std::string& name, uint32_t& index) {
    index = 0;
    if (!IsSafeInterfaceName(name)) {
        return Error::Documented(kErrorInvalidParameter);
    }
    index = if_nametoindex(name.c_str());
    return index != 0 ? Error() : Error::Documented(kErrorInvalidParameter);
}

Error LinuxIpHelper::GetRouteGateway(uint32_t destination, uint32_t& gateway) {
    gateway = 0;
    NlSocket socket;
    if (Error e = ConnectRoute(socket)) {
        return e;
    }
    const NlAddress to = Ipv4Address(destination);
    if (!to) {
        return Error::System(ENOMEM);
    }
    // The kernel's own answer for this address (what `ip route get` shows), so policy
    // rules, more specific routes and metrics weigh as they do for the traffic itself.
    rtnl_route* found = nullptr;
    if (int e = rtnl_route_lookup(socket.get(), to.get(), &found); e < 0) {
        return ErrorOfNl(e);
    }
    const std::unique_ptr<rtnl_route, void (*)(rtnl_route*)> route(found, rtnl_route_put);
    if (rtnl_route_get_nnexthops(route.get()) > 0) {
        nl_addr* via = rtnl_route_nh_get_gateway(rtnl_route_nexthop_n(route.get(), 0));
        if (via != nullptr && nl_addr_get_family(via) == AF_INET && nl_addr_get_len(via) == sizeof gateway) {
            std::memcpy(&gateway, nl_addr_get_binary_addr(via), sizeof gateway);
        }
    }
    return {};
}

Error LinuxIpHelper::GetPerAdapterInfo(uint32_t index, PerAdapterInfo& info) {
    info = {};
    // The links alone: the lease is read below for this adapter only, when needed.
    std::vector<AdapterInfo> adapters;
    if (Error e = ReadLinks(adapters, false)) {
        return e;
    }
    auto it = std::find_if(adapters.begin(), adapters.end(), [&](const AdapterInfo& a) { return a.index == index; });
    if (it == adapters.end()) {
        return Error::Documented(kErrorInvalidParameter);
    }
    // Link-local autoconfiguration (169.254/16) is in use when it gave the current
    // address; whether it would be used is not something Linux records per link.
    info.autoconfigActive = it->currentAddress.address.starts_with("169.254.");
    info.autoconfigEnabled = info.autoconfigActive;

    const std::string id = std::to_string(index);
    if (auto text = ReadFile(config_.resolvedLinks + "/" + id)) {
        info.dnsServers = ParseServerList(StateFileValue(*text, "SERVERS"));
    }
    if (info.dnsServers.empty()) {
        if (auto text = ReadFile(config_.networkdState + "/links/" + id)) {
            info.dnsServers = ParseServerList(StateFileValue(*text, "DNS"));
        }
    }
    if (info.dnsServers.empty()) {
        if (auto lease = CurrentLease(*it)) {
            info.dnsServers = lease->dnsServers;
        }
    }
    if (info.dnsServers.empty()) {
        if (auto text = ReadFile(config_.resolvConf)) {
            info.dnsServers = ParseResolvConfServers(*text);
        }
    }
    return {};
}

Error LinuxIpHelper::ReleaseAddress(uint32_t index, const std::string& name) {
    return RunDhcpAction(index, name, false);
}

Error LinuxIpHelper::RenewAddress(uint32_t index, const std::string& name) {
    return RunDhcpAction(index, name, true);
}

Error LinuxIpHelper::CheckedAdapter(uint32_t index, const std::string& name, AdapterInfo& adapter) const {
    // The name goes into a command line: it must be one of our adapters, by index too.
    uint32_t found = 0;
    if (!IsSafeInterfaceName(name) || (found = if_nametoindex(name.c_str())) == 0 || found != index) {
        return Error::Documented(kErrorInvalidParameter);
    }
    std::vector<AdapterInfo> adapters;
    if (Error e = ReadLinks(adapters, false)) {
        return e;
    }
    auto it = std::find_if(adapters.begin(), adapters.end(), [&](const AdapterInfo& a) { return a.name == name; });
    if (it == adapters.end()) {
        return Error::Documented(kErrorInvalidParameter);
    }
    adapter = std::move(*it);
    return {};
}

Error LinuxIpHelper::RunDhcpAction(uint32_t index, const std::string& name, bool renew) {
    AdapterInfo adapter;
    if (Error e = CheckedAdapter(index, name, adapter)) {
        return e;
    }
    switch (ManagerOf(index)) {
        case Manager::NetworkManager:
            return NetworkManagerDhcp(adapter, renew);
        case Manager::Networkd:
            // networkd gives a lease back only by taking the link down, which is more
            // than a release; renewing it is what it offers.
            if (!renew) {
                return Error::Documented(kErrorNotSupported);
            }
            return RunProgram(config_.networkctl, {"renew", name}, config_.dhcpLog, config_.dhcpTimeoutSeconds);
        case Manager::DhcpClient:
            break;
    }
    std::vector<std::string> args;
    for (const std::string& a : renew ? config_.renewArgs : config_.releaseArgs) {
        args.push_back(ForInterface(a, name));
    }
    return RunProgram(config_.dhcpProgram, args, config_.dhcpLog, config_.dhcpTimeoutSeconds);
}

// NetworkManager has no call that gives a lease back alone. Turning IPv4 off in the
// device's applied settings (`device modify`, which leaves the profile as it is) drops the
// lease, its routes and its DNS and leaves IPv6 alone; `device reapply` puts the profile's
// settings back, and DHCP starts again. A reapply also removes the addresses the manager
// did not set itself, so that way is taken only while the link's IPv4 address is the
// lease's alone (or gone) and no fixed IPv6 address is on it.
Error LinuxIpHelper::NetworkManagerDhcp(const AdapterInfo& adapter, bool renew) const {
    std::optional<DhcpLease> lease;
    if (auto text = ReadFile(config_.networkManagerDevices + "/" + std::to_string(adapter.index))) {
        lease = ParseNetworkManagerLease(*text);
    }
    const bool fromLease =
        std::all_of(adapter.addressList.begin(), adapter.addressList.end(),
                    [&](const AdapterInfo::AddressEntry& e) { return lease && e.address == lease->address; });
    if (!fromLease && (!lease || !HasAddress(adapter, lease->address))) {
        return Error::Documented(kErrorNotSupported);  // fixed IPv4 addresses only: no lease to touch
    }
    size_t fixedIpv6 = 0;
    if (Error e = CountFixedIpv6(adapter.index, fixedIpv6)) {
        return e;
    }
    if (!fromLease || fixedIpv6 != 0) {
        return Error::Documented(kErrorWholeAdapter);
    }
    if (!renew) {
        return RunNmcli({"device", "modify", adapter.name, "ipv4.method", "disabled"});
    }
    // A device that is not active (disconnected, or never connected) has nothing to
    // reapply: it is connected instead.
    const Error reapplied = RunNmcli({"device", "reapply", adapter.name});
    if (reapplied.Is(kErrorGenFailure)) {
        return RunNmcli({"device", "connect", adapter.name});
    }
    return reapplied;
}

Error LinuxIpHelper::DisconnectAdapter(uint32_t index, const std::string& name, bool renew) {
    AdapterInfo adapter;
    if (Error e = CheckedAdapter(index, name, adapter)) {
        return e;
    }
    if (ManagerOf(index) != Manager::NetworkManager) {
        return Error::Documented(kErrorNotSupported);
    }
    if (Error e = RunNmcli({"device", "disconnect", name}); e || !renew) {
        return e;
    }
    return RunNmcli({"device", "connect", name});
}

Error LinuxIpHelper::RunNmcli(const std::vector<std::string>& args) const {
    return RunProgram(config_.nmcli, args, config_.dhcpLog, config_.dhcpTimeoutSeconds);
}

Error LinuxIpHelper::RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& log, int timeoutSeconds) {
    if (access(program.c_str(), X_OK) != 0) {
        return Error::Documented(kErrorFileNotFound);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    const char* out = log.empty() ? "/dev/null" : log.c_str();
    // Closes at the exec: a word on it is the errno of a child that could not start.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
        return Error::LastSystemError();
    }
    // fork() and not posix_spawn(): fork runs the handler of OpenFileLimit, so the child
    // gets the open-file limit the program was given, not the one a scan raised.
    const pid_t pid = fork();
    if (pid < 0) {
        const Error e = Error::LastSystemError();
        close(started[0]);
        close(started[1]);
        return e;
    }
    if (pid == 0) {
        // The parent has other threads: only async-signal-safe calls until the exec.
        const int in = open("/dev/null", O_RDONLY);
        const int output = open(out, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in >= 0 && output >= 0 && dup2(in, STDIN_FILENO) >= 0 && dup2(output, STDOUT_FILENO) >= 0 &&
            dup2(output, STDERR_FILENO) >= 0) {
            if (in > STDERR_FILENO) {
                close(in);
            }
            if (output > STDERR_FILENO) {
                close(output);
            }
            execve(program.c_str(), argv.data(), environ);
        }
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(started[1], &error, sizeof error);
        _exit(127);
    }
    close(started[1]);
    int childError = 0;
    ssize_t got = 0;
    do {
        got = read(started[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(started[0]);
    if (got == ssize_t(sizeof childError)) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return childError == ENOENT ? Error::Documented(kErrorFileNotFound) : Error::System(childError);
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return Error::LastSystemError();
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 20 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            return Error::Documented(kErrorSemTimeout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Error() : Error::Documented(kErrorGenFailure);
}
