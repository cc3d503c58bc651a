/*
 * Tests the parsers that read DHCP lease files and name-server lists: the dhclient leases file,
 * NetworkManager and systemd-networkd lease files, resolv.conf and space-separated server lists.
 * Each test feeds literal text and checks the DhcpLease fields or address lists that come out,
 * including which damaged or foreign parts are dropped. Times are seconds since the epoch. Where a
 * format gives an expiry and a lease time, obtained is the expiry minus that lease time; for
 * networkd the caller passes the start time in.
 */
#include <gtest/gtest.h>

#include "DhcpLease.h"
#include "NetStateFiles.h"

namespace {

// As isc-dhcp-client 4.4 writes it: an older and a newer lease of one interface, a
// lease of another interface, and a DHCPv6 block.
constexpr const char* kLeases = R"(default-duid "\000\001\000\001,\234\017\302\000\014)\0224V";
lease {
  interface "lab0";
  fixed-address 198.51.100.60;
  option subnet-mask 255.255.255.0;
  option dhcp-lease-time 600;
  option dhcp-server-identifier 198.51.100.1;
  expire 5 2026/12/11 10:10:00;
}
lease {
  interface "lab0";
  fixed-address 198.51.100.61;
  option subnet-mask 255.255.255.0;
  option routers 198.51.100.1,198.51.100.2;
  option dhcp-lease-time 3600;
  option dhcp-message-type 5;
  option domain-name-servers 198.51.100.53, 203.0.113.53;
  option netbios-name-servers 198.51.100.3;
  option dhcp-server-identifier 198.51.100.1;
  option domain-name "lab.example";   # a comment; with a { brace } inside
  renew 6 2026/12/12 10:30:00;
  rebind 6 2026/12/12 10:50:00;
  expire 6 2026/12/12 11:00:00;
}
lease6 {
  interface "lab0";
  ia-na 1a:2b:3c:4d { iaaddr 2001:db8::5 { starts 1765000000; } }
}
lease {
  interface "lab1";
  fixed-address 203.0.113.70;
  expire epoch 1796378705; # Fri Dec  4 10:05:05 2026
  option dhcp-lease-time 100;
}
)";

}  // namespace

// Three leases come back, in file order. The lease6 block is not counted, and the DUID line
// outside any block adds nothing.
TEST(DhclientLeases, EveryFieldOfTheLeases) {
    const std::vector<DhcpLease> leases = ParseDhclientLeases(kLeases);
    ASSERT_EQ(leases.size(), 3u);
    // This is the second lab0 lease; the older lab0 lease is kept as its own entry rather than
    // merged into it.
    const DhcpLease& l = leases[1];
    EXPECT_EQ(l.interface, "lab0");
    EXPECT_EQ(l.address, "198.51.100.61");
    EXPECT_EQ(l.mask, "255.255.255.0");
    EXPECT_EQ(l.server, "198.51.100.1");
    // The comma list is split both with and without a space after the comma, as the routers and
    // domain-name-servers lines show.
    EXPECT_EQ(l.routers, (std::vector<std::string>{"198.51.100.1", "198.51.100.2"}));
    EXPECT_EQ(l.dnsServers, (std::vector<std::string>{"198.51.100.53", "203.0.113.53"}));
    EXPECT_EQ(l.winsServers, (std::vector<std::string>{"198.51.100.3"}));
    EXPECT_EQ(l.expires, 1797073200);  // 2026-12-12 11:00:00 UTC
    // Derived as expire minus dhcp-lease-time: 1797073200 - 3600 = 1797069600.
    EXPECT_EQ(l.obtained, 1797073200 - 3600);
    EXPECT_EQ(leases[0].address, "198.51.100.60");
    EXPECT_EQ(leases[2].interface, "lab1");
    // The epoch form of expire is taken as the number itself, and the # comment after it is
    // skipped.
    EXPECT_EQ(leases[2].expires, 1796378705);
    // 1796378705 - 100 = 1796378605.
    EXPECT_EQ(leases[2].obtained, 1796378705 - 100);
}

// Each case pairs damaged text with the number of leases it must still yield.
TEST(DhclientLeases, DamagedInputIsSkipped) {
    struct Case {
        const char* text;
        size_t leases;
    } cases[] = {
        {"", 0},
        {"lease {", 0},                              // cut off
        {"lease { fixed-address 198.51.100.9;", 0},  // no closing brace
        {"lease { interface \"x\"; }", 0},           // no address
        {"lease { fixed-address 999.1.1.1; }", 0},   // no IPv4 address
        {"lease { fixed-address 198.51.100.9; expire 1 2026/13/40 99:99:99; }", 1},
        {"lease { fixed-address 198.51.100.9; expire never; }", 1},
        {"lease { { } fixed-address 198.51.100.8; } lease { fixed-address 198.51.100.9; }", 1},
        {"}}}} lease { fixed-address 198.51.100.9; option dhcp-lease-time x; } {{", 1},
        {"lease { interface \"unterminated; fixed-address 198.51.100.9; }", 0},
    };
    // A lease with an impossible date or with "expire never" is kept, but without times. In the
    // nested-brace case only one of the two leases survives. Stray braces around a lease, or a
    // lease time that is not a number, do not drop it. An unterminated quote leaves nothing.
    for (const Case& c : cases) {
        const std::vector<DhcpLease> leases = ParseDhclientLeases(c.text);
        EXPECT_EQ(leases.size(), c.leases) << c.text;
        for (const DhcpLease& l : leases) {
            // None of the kept leases has a usable expire, so expires and obtained stay 0 even
            // where a lease time is present.
            EXPECT_EQ(l.expires, 0) << c.text;
            EXPECT_EQ(l.obtained, 0) << c.text;
        }
    }
}

// The keys are read from the [dhcp4] section. expiry is used directly, and obtained is expiry
// minus dhcp_lease_time: 1796468400 - 3600 = 1796464800.
TEST(NetworkManagerAndNetworkdLeases, FieldsAndMissingParts) {
    const char* nm =
        "[device]\nmanaged=true\nperm-hw-addr-fake=\n\n[dhcp4]\ndhcp_lease_time=3600\n"
        "dhcp_server_identifier=198.51.100.1\ndomain_name_servers=198.51.100.53 203.0.113.53\n"
        "expiry=1796468400\nip_address=198.51.100.61\nrouters=198.51.100.1\nsubnet_mask=255.255.255.0\n";
    auto lease = ParseNetworkManagerLease(nm);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->address, "198.51.100.61");
    EXPECT_EQ(lease->server, "198.51.100.1");
    EXPECT_EQ(lease->dnsServers, (std::vector<std::string>{"198.51.100.53", "203.0.113.53"}));
    EXPECT_EQ(lease->expires, 1796468400);
    EXPECT_EQ(lease->obtained, 1796468400 - 3600);
    // With no [dhcp4] section, no lease is returned even though an ip_address key is present.
    EXPECT_FALSE(ParseNetworkManagerLease("[device]\nmanaged=true\nip_address=198.51.100.61\n"));

    const char* networkd =
        "# This is private data. Do not parse.\nADDRESS=203.0.113.77\nNETMASK=255.255.255.0\n"
        "ROUTER=203.0.113.1\nSERVER_ADDRESS=203.0.113.2\nLIFETIME=7200\nDNS=203.0.113.53\n";
    // networkd files carry no times, so obtained is the time passed in and expires adds LIFETIME
    // to it: 1796400000 + 7200 = 1796407200.
    lease = ParseNetworkdLease(networkd, 1796400000);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->address, "203.0.113.77");
    EXPECT_EQ(lease->server, "203.0.113.2");
    EXPECT_EQ(lease->obtained, 1796400000);
    EXPECT_EQ(lease->expires, 1796400000 + 7200);
    // A LIFETIME past the integer range still yields the lease, with expires left at 0 rather than
    // a wrapped number.
    lease = ParseNetworkdLease("ADDRESS=203.0.113.77\nLIFETIME=99999999999999999999\n", 1796400000);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->expires, 0);
    // An empty ADDRESS yields no lease.
    EXPECT_FALSE(ParseNetworkdLease("ADDRESS=\n", 1));
    // Fields that are no address are dropped, not passed on as text.
    lease = ParseNetworkdLease("ADDRESS=203.0.113.77\nNETMASK=255.255.255.jjj\nSERVER_ADDRESS=x; rm\n", 1);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->mask, "");
    EXPECT_EQ(lease->server, "");
}

// Only lines whose first word is exactly nameserver count, leading spaces and a tab separator
// included. nameservers lines and trailing # comments are ignored.
TEST(NameServerFiles, ResolvConfAndServerLists) {
    const char* resolv =
        "# generated\nsearch lab.example\nnameserver 198.51.100.53\nnameserver\t203.0.113.53 # second\n"
        "nameserver 2001:db8::53\nnameservers 198.51.100.99\noptions edns0\n  nameserver 198.51.100.54\n";
    // IPv6 servers follow the IPv4 ones.
    EXPECT_EQ(ParseResolvConfServers(resolv),
              (std::vector<std::string>{"198.51.100.53", "203.0.113.53", "198.51.100.54", "2001:db8::53"}));
    // The #name suffix and the :port are stripped from IPv4 entries. The zoned link-local address
    // and junk are dropped. IPv4 again comes before IPv6, and order is kept within each family.
    EXPECT_EQ(ParseServerList("2001:db8::2 198.51.100.1 203.0.113.5#dns.example 2001:db8::1 198.51.100.2:5353 "
                              "fe80::1%lab0 junk"),
              (std::vector<std::string>{"198.51.100.1", "203.0.113.5", "198.51.100.2", "2001:db8::2", "2001:db8::1"}));
    // The first value of the key wins, and the whole key name must match, so XDNS is not DNS.
    EXPECT_EQ(StateFileValue("A=1\nDNS=198.51.100.1\nDNS=2\n", "DNS"), "198.51.100.1");
    EXPECT_EQ(StateFileValue("XDNS=1\n", "DNS"), "");
}
