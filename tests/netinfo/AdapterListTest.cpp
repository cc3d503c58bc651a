/*
 * Checks how the adapter list is read from the platform's IP helper, and how the free accessor
 * functions turn one adapter record into display text. A fake helper owned by ScopedPlatform
 * supplies two records. One is full, with repeated and empty list entries. The other is bare, with
 * DHCP and WINS off. Each test calls Refresh first, because the find functions and the accessors
 * work on the records it read. Release and renew requests are checked through the calls the fake
 * helper records.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "AdapterFields.h"
#include "AdapterList.h"
#include "FakeIpHelper.h"
#include "PrintError.h"
#include "ScopedPlatform.h"

namespace {

AdapterInfo LabAdapter() {
    AdapterInfo a;
    a.name = "lab0";
    a.description = "Lab adapter";
    a.mac = {0x00, 0x0C, 0x29, 0x12, 0x34, 0x56};
    a.index = 7;
    a.type = AdapterInfo::kTypeEthernet;
    a.dhcpEnabled = true;
    a.currentAddress = {"198.51.100.50", "255.255.255.0"};
    a.addressList = {
        {"198.51.100.50", "255.255.255.0"}, {"203.0.113.9", "255.255.255.128"}, {"198.51.100.50", "255.255.255.0"}};
    a.gatewayList = {{"198.51.100.1", ""}, {"198.51.100.1", ""}, {"", ""}, {"198.51.100.2", ""}};
    a.dhcpServer = {"198.51.100.1", ""};
    a.haveWins = true;
    a.primaryWins = {"198.51.100.3", ""};
    return a;
}

// Leaves dhcpEnabled and haveWins at their defaults, so the DHCP server and WINS address set here
// must not be reported; its MAC and current address are all zeros.
AdapterInfo BareAdapter() {
    AdapterInfo a;
    a.name = "lab1";
    a.mac = {0, 0, 0, 0, 0, 0};
    a.index = 8;
    a.currentAddress = {"0.0.0.0", "0.0.0.0"};
    a.dhcpServer = {"198.51.100.1", ""};   // DHCP off: not shown
    a.primaryWins = {"198.51.100.3", ""};  // WINS off: not shown
    return a;
}

struct AdapterListTest : ::testing::Test {
    // Both records are in the fake helper before any test body runs; lab0 has index 7 and lab1 has
    // index 8, which the DNS and release tests rely on.
    AdapterListTest() { helper.adapters = {LabAdapter(), BareAdapter()}; }
    ScopedPlatform platform;
    FakeIpHelper& helper = platform.ipHelper;
    AdapterList list;
    Error error;
};

}  // namespace

TEST_F(AdapterListTest, RefreshReadsTheAdaptersAndFindsThem) {
    ASSERT_TRUE(list.Refresh(error));
    ASSERT_EQ(list.Adapters().size(), 2u);
    // Names match whole and case-sensitively, so neither "LAB1" nor the prefix "lab" finds
    // anything.
    EXPECT_EQ(list.FindAdapterByName("lab1"), &list.Adapters()[1]);
    EXPECT_EQ(list.FindAdapterByName("LAB1"), nullptr);
    EXPECT_EQ(list.FindAdapterByName("lab"), nullptr);
    EXPECT_EQ(list.FindAdapterByAddress("198.51.100.50(lab0)"), &list.Adapters()[0]);
    EXPECT_EQ(list.FindAdapterByAddress("198.51.100.50"), &list.Adapters()[0]);
    EXPECT_EQ(list.FindAdapterByAddress("198.51.100.5"), nullptr);
    EXPECT_EQ(list.FindAdapterByAddress("198.51.100.50 (lab0)"), nullptr);  // the whole part before "(" counts
    EXPECT_EQ(list.FindAdapterByAddress("203.0.113.9"), nullptr);           // only current addresses
    EXPECT_TRUE(platform.ui.boxes.isEmpty());
}

TEST_F(AdapterListTest, NoAdaptersIsNoErrorAFailureReturnsTheSystemError) {
    // An empty adapter table makes Refresh return false yet leaves error unset, so a caller can
    // tell "no adapters" from a failed read.
    helper.adapters.clear();
    EXPECT_FALSE(list.Refresh(error));
    EXPECT_FALSE(error);

    helper.adapters = {LabAdapter()};
    ASSERT_TRUE(list.Refresh(error));
    // A failed read after a good one must empty the list and pass the helper's error through
    // unchanged; the next good Refresh resets error.
    helper.adaptersError = Error::System(EACCES);
    EXPECT_FALSE(list.Refresh(error));
    EXPECT_TRUE(list.IsEmpty());  // nothing stale left behind
    EXPECT_EQ(error, Error::System(EACCES));
    helper.adaptersError = {};
    ASSERT_TRUE(list.Refresh(error));
    EXPECT_FALSE(error);                       // no error left from the failed read
    EXPECT_TRUE(platform.ui.boxes.isEmpty());  // the page shows errors, not the list
}

TEST_F(AdapterListTest, AccessorsOfAFullRecord) {
    ASSERT_TRUE(list.Refresh(error));
    const AdapterInfo* a = list.FindAdapterByName("lab0");
    QString text, mask;
    QStringList items;
    // CurrentAddress splits the record's current pair into the address text and the mask text.
    ASSERT_TRUE(CurrentAddress(a, text, mask));
    EXPECT_EQ(text, "198.51.100.50");
    EXPECT_EQ(mask, "255.255.255.0");
    // The three-entry address list comes back as two, and the four-entry gateway list also as two,
    // with the repeat and the empty entry dropped.
    ASSERT_TRUE(AddressList(a, items));
    EXPECT_EQ(items, QStringList({"198.51.100.50", "203.0.113.9"}));
    ASSERT_TRUE(GatewayList(a, items));
    EXPECT_EQ(items, QStringList({"198.51.100.1", "198.51.100.2"}));
    // These are the accessors that yield a single string; each must return true with exactly this
    // text, and IndexText writes the index in hex with a 0x prefix, so index 7 gives "0x7".
    struct Field {
        const char* what;
        bool (*read)(const AdapterInfo*, QString&);
        const char* text;
    } fields[] = {
        {"MacText", MacText, "00-0C-29-12-34-56"},
        {"VendorName", VendorName, "Vmware"},
        {"DhcpServer", DhcpServer, "198.51.100.1"},
        {"PrimaryWins", PrimaryWins, "198.51.100.3"},
        {"AdapterName", AdapterName, "lab0"},
        {"DisplayName", DisplayName, "Lab adapter"},
        {"IndexText", IndexText, "0x7"},
    };
    for (const Field& f : fields) {
        ASSERT_TRUE(f.read(a, text)) << f.what;
        EXPECT_EQ(text, f.text) << f.what;
    }
    // With no secondary WINS server set, the accessor returns false and also empties its output.
    EXPECT_FALSE(SecondaryWins(a, text));
    EXPECT_EQ(text, "");

    // A name stored in the registry wins over the interface alias.
    platform.registry.WriteString(Registry::Root::LocalMachine, "Comm\\lab0", "DisplayName", "Office LAN");
    // No Refresh runs between the registry write and this call, so the registry value is looked up
    // when DisplayName runs, not when the list was read.
    ASSERT_TRUE(DisplayName(a, text));
    EXPECT_EQ(text, "Office LAN");
}

TEST_F(AdapterListTest, AccessorsOfABareRecordAndOfNoRecord) {
    ASSERT_TRUE(list.Refresh(error));
    // Runs every check on the bare record and then on a null pointer; each accessor must return
    // false and also clear its outputs, which start as "stale" to catch any left unchanged.
    for (const AdapterInfo* a : {list.FindAdapterByName("lab1"), static_cast<const AdapterInfo*>(nullptr)}) {
        QString text = "stale", mask = "stale";
        QStringList items = {"stale"};
        EXPECT_FALSE(CurrentAddress(a, text, mask));
        EXPECT_TRUE(text.isEmpty() && mask.isEmpty());
        EXPECT_FALSE(GatewayList(a, items));
        EXPECT_TRUE(items.isEmpty());
        EXPECT_FALSE(MacText(a, text));  // all-zero MAC: no text
        EXPECT_TRUE(text.isEmpty());
        EXPECT_FALSE(VendorName(a, text));
        EXPECT_FALSE(DhcpServer(a, text));
        EXPECT_FALSE(PrimaryWins(a, text));
        EXPECT_FALSE(DisplayName(a, text));
        EXPECT_FALSE(LeaseObtained(a, text));
        EXPECT_FALSE(LeaseExpires(a, text));
        EXPECT_TRUE(text.isEmpty());
    }
    QStringList items;
    EXPECT_FALSE(AddressList(nullptr, items));
}

TEST_F(AdapterListTest, LeaseTimesInLocalTime) {
    // TZ=UTC makes local time equal UTC, so the expected strings hold on any machine; TZ is unset
    // at the end so later tests see the usual zone.
    setenv("TZ", "UTC", 1);
    tzset();
    helper.adapters[0].leaseObtained = 1796378705;  // 2026-12-04 10:05:05 UTC
    // Forty days later: 27 days take 4 December to 31 December, and 13 more reach 13 January 2027,
    // at the same time of day.
    helper.adapters[0].leaseExpires = 1796378705 + 86400 * 40;
    ASSERT_TRUE(list.Refresh(error));
    QString text;
    ASSERT_TRUE(LeaseObtained(&list.Adapters()[0], text));
    EXPECT_EQ(text, "10:05:05 12/04/2026");
    ASSERT_TRUE(LeaseExpires(&list.Adapters()[0], text));
    EXPECT_EQ(text, "10:05:05 01/13/2027");
    unsetenv("TZ");
    tzset();
}

TEST_F(AdapterListTest, DnsServersOncePerAddressInOrder) {
    helper.perAdapter[7] = {false, true, {"198.51.100.53", "203.0.113.53", "198.51.100.53"}};
    ASSERT_TRUE(list.Refresh(error));
    QStringList servers = {"203.0.113.53"};  // added to, without duplicates
    bool enabled = true, active = false;
    ASSERT_TRUE(DnsServers(&list.Adapters()[0], servers, enabled, active));
    EXPECT_EQ(servers, QStringList({"203.0.113.53", "198.51.100.53"}));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(active);
    servers.clear();
    EXPECT_FALSE(DnsServers(&list.Adapters()[1], servers, enabled, active));  // no per-adapter data
    EXPECT_FALSE(DnsServers(nullptr, servers, enabled, active));
}

TEST_F(AdapterListTest, ReleaseAndRenewNameTheAdapterByIndexAndName) {
    ASSERT_TRUE(list.Refresh(error));
    // Error starts as EIO so the test shows that a successful release clears it; the renew that
    // follows passes no error pointer at all.
    error = Error::System(EIO);
    EXPECT_TRUE(ReleaseAddress(&list.Adapters()[0], &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(RenewAddress(&list.Adapters()[1]));
    ASSERT_EQ(helper.calls.size(), 2u);
    EXPECT_FALSE(helper.calls[0].renew);
    EXPECT_EQ(helper.calls[0].index, 7u);
    EXPECT_EQ(helper.calls[0].name, "lab0");
    EXPECT_TRUE(helper.calls[1].renew);
    EXPECT_EQ(helper.calls[1].index, 8u);

    // From here on the fake helper fails DHCP calls, and RenewAddress must hand back that
    // documented code.
    helper.dhcpError = Error::Documented(IpHelper::kErrorGenFailure);
    EXPECT_FALSE(RenewAddress(&list.Adapters()[0], &error));
    EXPECT_TRUE(error.Is(IpHelper::kErrorGenFailure));

    // An adapter that has gone since the list was read is not acted on.
    AdapterInfo gone = LabAdapter();
    // A record whose name is not in the helper's table is refused with the invalid-parameter code.
    gone.name = "gone0";
    EXPECT_FALSE(ReleaseAddress(&gone, &error));
    EXPECT_TRUE(error.Is(IpHelper::kErrorInvalidParameter));
    EXPECT_FALSE(ReleaseAddress(nullptr, &error));
    // Only three calls are recorded: the release of lab0, the renew of lab1 and the failed renew
    // of lab0; the gone record and the null pointer add none.
    EXPECT_EQ(helper.calls.size(), 3u);
}
