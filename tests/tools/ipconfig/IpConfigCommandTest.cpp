/*
 * Runs the ipconfig command end to end through RunIpConfigCommand, with the platform's IP helper
 * replaced by the FakeIpHelper that a ScopedPlatform holds. Each test edits the fake's adapters,
 * per-adapter data or injected errors, calls Run with arguments, then checks three things: the
 * exit code, the text captured from the output and error streams, and the DHCP calls the fake
 * recorded.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FakeIpHelper.h"
#include "IpConfigCommand.h"
#include "ScopedPlatform.h"

namespace {

struct IpConfigCommandTest : ::testing::Test {
    IpConfigCommandTest() {
        AdapterInfo a;
        a.name = "eth0";
        a.index = 2;
        a.mac = {0x00, 0x50, 0xF2, 0x01, 0x02, 0x03};
        a.currentAddress = {"0.0.0.0", "0.0.0.0"};  // released: no address
        a.addressList = {{"0.0.0.0", "0.0.0.0"}};
        a.gatewayList = {{"0.0.0.0", ""}};
        a.haveWins = true;  // WINS on, but no server
        helper.adapters.push_back(a);
        helper.perAdapter[2] = {false, false, {"0.0.0.0", "198.51.100.53"}};
    }

    // Returns the command's exit code. The streams are local, so they are destroyed and flush into
    // out and err before the caller reads them. Clearing first keeps one Run's text out of the
    // next.
    int Run(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        return RunIpConfigCommand(args, o, e);
    }

    ScopedPlatform platform;
    // A reference into platform, so it has to be declared after platform to bind to a constructed
    // member.
    FakeIpHelper& helper = platform.ipHelper;
    QString out, err;
};

}  // namespace

TEST_F(IpConfigCommandTest, UsageErrorsAndHelp) {
    // Each case is malformed: an unknown flag, --release without a name, a name without a flag,
    // and --json combined with --renew. All must exit with 2 and print the usage to err.
    for (const QStringList& args : {QStringList{"--bogus"}, QStringList{"--release"}, QStringList{"eth0"},
                                    QStringList{"--json", "--renew", "eth0"}}) {
        EXPECT_EQ(Run(args), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(err.contains("usage: corvinet ipconfig")) << args.join(' ').toStdString();
    }
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_TRUE(out.contains("--release NAME"));
    // Neither usage errors nor help may reach a DHCP call.
    EXPECT_TRUE(helper.calls.empty());
}

TEST_F(IpConfigCommandTest, PageRulesForAbsentValues) {
    ASSERT_EQ(Run({"--json"}), 0);
    const QJsonObject a = QJsonDocument::fromJson(out.toUtf8()).array()[0].toObject();
    EXPECT_EQ(a["name"].toString(), "eth0");
    EXPECT_EQ(a["mac"].toString(), "00-50-F2-01-02-03");
    EXPECT_EQ(a["vendor"].toString(), "Microsoft");
    EXPECT_EQ(a["addresses"].toArray(), QJsonArray());  // "0.0.0.0" is left out
    EXPECT_EQ(a["gateways"].toArray(), QJsonArray());
    EXPECT_EQ(a["dns"].toArray(), QJsonArray({"198.51.100.53"}));
    EXPECT_EQ(a["dhcp"].toString(), "Not Enabled");
    // WINS is on but has no server, so both entries read "None".
    EXPECT_EQ(a["wins"].toArray(), QJsonArray({"None", "None"}));

    ASSERT_EQ(Run({}), 0);
    EXPECT_TRUE(out.startsWith("eth0\n  MAC address:     00-50-F2-01-02-03\n  NIC vendor:      Microsoft\n"))
        << out.toStdString();

    // With no adapters the command still succeeds and writes an empty JSON array.
    helper.adapters.clear();
    ASSERT_EQ(Run({"--json"}), 0);
    EXPECT_EQ(QJsonDocument::fromJson(out.toUtf8()).array(), QJsonArray());
}

TEST_F(IpConfigCommandTest, AdaptersThatCannotBeReadFail) {
    // errno 5 shares its number with a documented code: the system's own text it is.
    helper.adaptersError = Error::System(EIO);
    EXPECT_EQ(Run({}), 1);
    EXPECT_TRUE(err.contains(QString::fromLocal8Bit(strerror(EIO)))) << err.toStdString();
    EXPECT_FALSE(err.contains("Access is denied.")) << err.toStdString();
    // The adapter list is read before any DHCP call, so its failure stops a renew too.
    EXPECT_EQ(Run({"--renew", "eth0"}), 1);
    EXPECT_TRUE(helper.calls.empty());
}

TEST_F(IpConfigCommandTest, ReleaseAndRenew) {
    ASSERT_EQ(Run({"--release", "eth0"}), 0);
    ASSERT_EQ(helper.calls.size(), 1u);
    EXPECT_FALSE(helper.calls[0].renew);

    // A renew starts from a released lease, as on the page. The adapter has its address
    // back at once, so the renew wait ends at its first look.
    helper.adapters[0].currentAddress = {"198.51.100.60", "255.255.255.128"};
    helper.calls.clear();
    ASSERT_EQ(Run({"--renew", "eth0"}), 0);
    // A renew records two calls: a release first, then the renew with the adapter's name and
    // index.
    ASSERT_EQ(helper.calls.size(), 2u);
    EXPECT_FALSE(helper.calls[0].renew);
    EXPECT_TRUE(helper.calls[1].renew);
    EXPECT_EQ(helper.calls[1].name, "eth0");
    EXPECT_EQ(helper.calls[1].index, 2u);

    helper.calls.clear();
    // An unknown name fails with exit 1 before any DHCP call is made.
    EXPECT_EQ(Run({"--release", "eth1"}), 1);
    EXPECT_TRUE(err.contains("no adapter named 'eth1'"));
    EXPECT_TRUE(helper.calls.empty());

    // A documented code is reported with its own text, after the operation and the adapter name.
    helper.dhcpError = Error::Documented(IpHelper::kErrorSemTimeout);
    EXPECT_EQ(Run({"--renew", "eth0"}), 1);
    EXPECT_TRUE(err.contains("renew of eth0 failed: The semaphore timeout period has expired.")) << err.toStdString();

    // The network manager reaches the lease only by disconnecting the adapter: the command
    // never does that, and says why.
    helper.dhcpError = Error::Documented(IpHelper::kErrorWholeAdapter);
    EXPECT_EQ(Run({"--release", "eth0"}), 1);
    EXPECT_EQ(err,
              "corvinet ipconfig: The network manager gives the DHCP lease of eth0 back only by disconnecting eth0: "
              "its other addresses, IPv6 ones too, go with it until Renew. Nothing was changed.\n");
    EXPECT_EQ(Run({"--renew", "eth0"}), 1);
    EXPECT_EQ(err,
              "corvinet ipconfig: The network manager renews the DHCP lease of eth0 only by disconnecting eth0 and "
              "connecting it again: its other addresses, IPv6 ones too, are gone meanwhile. Nothing was changed.\n");
}
