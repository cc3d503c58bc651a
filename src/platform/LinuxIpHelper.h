#pragma once

#include <string>
#include <vector>

#include "DhcpLease.h"
#include "IpHelper.h"
#include "RouteChanges.h"

// The IP helper on Linux: links, addresses and routes through libnl-route; DHCP state
// from the DHCP client's lease file or, read-only, from NetworkManager and
// systemd-networkd; DNS servers from systemd-resolved or networkd per link, the DHCP
// lease, else resolv.conf. Release and renew run the system's DHCP client (or nmcli,
// networkctl for the links those manage) without a shell.
class LinuxIpHelper : public IpHelper {
  public:
    // Where the system keeps its state and how its DHCP client is run. "{if}" in a
    // path or argument stands for the (checked) interface name. The defaults are those
    // of a Debian system; the network lab points every path at its own folder.
    struct Config {
        std::string dhcpProgram = "/sbin/dhclient";
        std::vector<std::string> releaseArgs = {
            "-4", "-r", "-pf", "/run/dhclient.{if}.pid", "-lf", "/var/lib/dhcp/dhclient.{if}.leases", "{if}"};
        std::vector<std::string> renewArgs = {
            "-4", "-1", "-pf", "/run/dhclient.{if}.pid", "-lf", "/var/lib/dhcp/dhclient.{if}.leases", "{if}"};
        // Read newest first; the first lease that matches an address of the link counts.
        std::vector<std::string> leaseFiles = {"/var/lib/dhcp/dhclient.{if}.leases", "/var/lib/dhcp/dhclient.leases"};
        std::string dhcpLog;  // where the client's output goes; /dev/null when empty
        int dhcpTimeoutSeconds = 75;
        std::string resolvConf = "/etc/resolv.conf";
        std::string networkManagerDevices = "/run/NetworkManager/devices";
        std::string networkdState = "/run/systemd/netif";
        std::string resolvedLinks = "/run/systemd/resolve/netif";
        std::string nmcli = "/usr/bin/nmcli";
        std::string networkctl = "/usr/bin/networkctl";
    };

    LinuxIpHelper() = default;
    explicit LinuxIpHelper(Config config) : config_(std::move(config)) {}

    Error GetAdapters(std::vector<AdapterInfo>& adapters) override;
    Error GetAdapterIndex(const std::string& name, uint32_t& index) override;
    Error GetPerAdapterInfo(uint32_t index, PerAdapterInfo& info) override;
    // On a link NetworkManager manages, release turns the link's IPv4 off in its applied
    // settings and renew applies the profile again (or connects a link that is down), so
    // the lease alone goes and comes. Where that could take other addresses with it (a
    // fixed IPv4 or IPv6 address besides the lease: a reapply removes what the manager
    // did not set), both return kErrorWholeAdapter and DisconnectAdapter is the way left.
    Error ReleaseAddress(uint32_t index, const std::string& name) override;
    Error RenewAddress(uint32_t index, const std::string& name) override;
    Error DisconnectAdapter(uint32_t index, const std::string& name, bool renew) override;
    Error GetRouteGateway(uint32_t destination, uint32_t& gateway) override;
    // LinuxRouteTable.cpp
    Error GetRouteTable(std::vector<RouteRow>& routes) override;
    Error GetAddressTable(std::vector<AddressRow>& addresses) override;
    Error CreateRoute(const RouteRow& route) override;
    Error SetRoute(const RouteRow& old, const RouteRow& route) override;
    Error DeleteRoute(const RouteRow& route) override;
    // What RouteChanges carries out for a row, and its errno as the route functions
    // report it: the numbers they document for a bad parameter (a mask that is not
    // contiguous too) and an unsupported request, the system's own for the rest.
    static Ipv4Route ChangedRoute(const RouteRow& row);
    static Error RouteChangeError(int errnoValue);
    // LinuxNeighbourTable.cpp
    Error GetNeighbourTable(std::vector<NeighbourRow>& neighbours) override;
    // LinuxStatistics.cpp
    Error GetStatistics(Statistics& statistics) override;
    // AddressChangeSocket.cpp
    Error NotifyAddressChange(std::unique_ptr<AddressChangeNotice>& notice) override;

    // True for a name the kernel could have given a link and that no program can take
    // for an option: 1 to 15 characters, no '/', ':' or blank, not starting with '-'.
    static bool IsSafeInterfaceName(const std::string& name);

    // Runs `program` with `args` (no shell), output to `log` (or nowhere), and waits at
    // most `timeoutSeconds`, ending the program by its id after that. The program gets
    // the open-file limit this one was given (OpenFileLimit). No error when it exited
    // with status 0; else kErrorFileNotFound, kErrorGenFailure, kErrorSemTimeout, or the
    // system's error when it could not be started.
    static Error RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                            int timeoutSeconds);

  private:
    enum class Manager { DhcpClient, NetworkManager, Networkd };

    // The lease that configured one of the adapter's addresses, from whichever source
    // manages the adapter.
    std::optional<DhcpLease> CurrentLease(const AdapterInfo& adapter) const;
    Manager ManagerOf(uint32_t index) const;
    // The adapter of that index and name, as a name that goes into a command line must be.
    Error CheckedAdapter(uint32_t index, const std::string& name, AdapterInfo& adapter) const;
    Error RunDhcpAction(uint32_t index, const std::string& name, bool renew);
    Error NetworkManagerDhcp(const AdapterInfo& adapter, bool renew) const;
    Error RunNmcli(const std::vector<std::string>& args) const;

    Config config_;
};
