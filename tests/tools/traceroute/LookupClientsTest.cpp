/*
 * Checks the whois and location clients against a loopback server. Neither connects before its
 * setup call succeeds. The tests pin the exact request each client sends and that answers are
 * cached across client objects while empty results are asked for again. They also cover how much
 * of a reply is read, and that a stalled whois read ends at once on cancel. Both caches outlive
 * any client, so the fixture clears them before and after each test.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>

#include "CIpLocator.h"
#include "CWhoisClient.h"
#include "LoopbackServer.h"
#include "ScopedPlatform.h"
#include "WakeEvent.h"

namespace {

using Clock = std::chrono::steady_clock;

class LookupClientsTest : public ::testing::Test {
  protected:
    LookupClientsTest() {
        // whois.test resolves to the loopback address, while nowhere.test, given no entry, fails
        // Prepare.
        platform.resolver.addresses["whois.test"] = htonl(INADDR_LOOPBACK);
        CWhoisClient::ClearCache();
        CIpLocator::ClearCache();
    }
    ~LookupClientsTest() override {
        CWhoisClient::ClearCache();
        CIpLocator::ClearCache();
    }

    ScopedPlatform platform;
};

TEST_F(LookupClientsTest, WhoisAsksForTheDomainOnceAndCachesOnlyAnswers) {
    // Requests end with "\r\n"; only alpha.lab gets a reply with a registrant.
    LoopbackServer server("\r\n", [](const QByteArray& request) -> QByteArray {
        if (request == "alpha.lab\r\n") {
            return "Domain: alpha.lab\r\nRegistrant:\r\n   Alpha Routers Ltd\r\n";
        }
        return "No match\r\n";
    });
    CWhoisClient client("whois.test", server.Port());
    QString registrant = "stale";
    // Lookup before Prepare fails without connecting and empties the output string.
    EXPECT_FALSE(client.Lookup("r2.alpha.lab", registrant)) << "not prepared";
    EXPECT_TRUE(registrant.isEmpty());
    EXPECT_EQ(server.Connections(), 0);
    ASSERT_TRUE(client.Prepare());

    EXPECT_TRUE(client.Lookup("r2.alpha.lab", registrant));
    EXPECT_EQ(registrant, "Alpha Routers Ltd");
    // The query is the host's domain, the last two labels of r2.alpha.lab, not the host itself.
    EXPECT_EQ(server.LastRequest(), "alpha.lab\r\n");
    // Another host of the domain, and a new client (the next trace): the cache answers.
    CWhoisClient next("whois.test", server.Port());
    ASSERT_TRUE(next.Prepare());
    EXPECT_TRUE(next.Lookup("www.r3.alpha.lab", registrant));
    EXPECT_EQ(registrant, "Alpha Routers Ltd");
    EXPECT_EQ(server.Connections(), 1);

    // A reply without a registrant is asked again next time.
    EXPECT_FALSE(client.Lookup("r9.beta.lab", registrant));
    EXPECT_FALSE(client.Lookup("r9.beta.lab", registrant));
    // Each of the two misses connected again: 1 + 2 = 3 connections.
    EXPECT_EQ(server.Connections(), 3);

    CWhoisClient nowhere("nowhere.test", server.Port());
    EXPECT_FALSE(nowhere.Prepare());
}

TEST_F(LookupClientsTest, WhoisReadsAtMostTenKilobytes) {
    // The registrant lies beyond the first 10,240 bytes: it is never read.
    QByteArray big(10240 - 5, 'x');
    big += "\r\nRegistrant: Hidden Ltd\r\n";
    LoopbackServer server("\r\n", [big](const QByteArray&) { return big; });
    CWhoisClient client("whois.test", server.Port());
    ASSERT_TRUE(client.Prepare());
    QString registrant;
    EXPECT_FALSE(client.Lookup("gamma.lab", registrant));

    // Here 10,200 bytes of padding leave the whole 22-byte registrant block inside the cap, ending
    // at byte 10,222.
    QByteArray fits(10240 - 40, 'x');
    fits += "\nRegistrant: Seen Ltd\n";
    LoopbackServer second("\r\n", [fits](const QByteArray&) { return fits; });
    CWhoisClient client2("whois.test", second.Port());
    ASSERT_TRUE(client2.Prepare());
    EXPECT_TRUE(client2.Lookup("delta.lab", registrant));
    EXPECT_EQ(registrant, "Seen Ltd");
}

TEST_F(LookupClientsTest, AStalledWhoisServerIsLeftAtOnceOnCancel) {
    // Part of a reply, then silence far beyond the wait.
    LoopbackServer server(
        "\r\n", [](const QByteArray&) { return QByteArray("Registrant:\r\n  Slow"); }, 60000);
    CWhoisClient client("whois.test", server.Port());
    ASSERT_TRUE(client.Prepare());
    WakeEvent cancel;
    // Cancels after 300 ms, long before the server's 60 s of silence ends.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.Set();
    });
    const auto start = Clock::now();
    QString registrant;
    // What arrived before counts, but only up to its line end: here the line is cut.
    EXPECT_TRUE(client.Lookup("slow.lab", registrant, cancel.Fd()));
    EXPECT_EQ(registrant, "Slow");
    // Finishing in under 3 s shows the read ended on cancel, not on the server.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    canceller.join();
}

TEST_F(LookupClientsTest, LocationAsksHttp10OnceAndCapsTheAnswer) {
    // An HTTP request ends with the blank line after its headers; the reply is a plain HTTP/1.0
    // 200 with a text body.
    LoopbackServer server("\r\n\r\n", [](const QByteArray& request) -> QByteArray {
        QByteArray body;
        if (request.startsWith("GET /get_html.php?ip=203.0.113.130 ")) {
            body = "Country: LABLAND (LL)\nCity: Hop Town\n";
        } else if (request.startsWith("GET /get_html.php?ip=203.0.113.134 ")) {
            // kAnswerCapacity spaces push both the city and the country lines past the read cap.
            body = QByteArray(CIpLocator::kAnswerCapacity, ' ') + "\nCity: Far Away\nCountry: Beyond\n";
        } else {
            body = "Unknown\n";
        }
        return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
    });
    const QString where = QString("127.0.0.1:%1").arg(server.Port());
    CIpLocator locator(where);
    QString location;
    EXPECT_FALSE(locator.Lookup("203.0.113.130", location)) << "not open";
    ASSERT_TRUE(locator.Open());
    EXPECT_TRUE(locator.Lookup("203.0.113.130", location));
    // City first, then a space, then the country with its "(LL)" code dropped but the space before
    // it kept.
    EXPECT_EQ(location, "Hop Town LABLAND ");
    const QByteArray request = server.LastRequest();
    EXPECT_TRUE(request.startsWith("GET /get_html.php?ip=203.0.113.130 HTTP/1.0\r\n")) << request.constData();
    EXPECT_TRUE(request.contains("no-cache")) << request.constData();

    CIpLocator next(where);
    ASSERT_TRUE(next.Open());
    EXPECT_TRUE(next.Lookup("203.0.113.130", location));
    // A second locator finds .130 in the shared cache: still one connection.
    EXPECT_EQ(server.Connections(), 1);

    // Only the first 2047 bytes are read; past them no city or country is seen.
    EXPECT_FALSE(locator.Lookup("203.0.113.134", location));
    EXPECT_TRUE(location.isEmpty());
    EXPECT_FALSE(locator.Lookup("203.0.113.1", location));
    EXPECT_FALSE(locator.Lookup("203.0.113.1", location));
    // The .134 look-up and both .1 look-ups each connected, since empty results are not cached: 1
    // + 3 = 4.
    EXPECT_EQ(server.Connections(), 4);
}

}  // namespace
