/*
 * Tests the std::string form of the helper requests. HelperRequest builds and parses the
 * command-line words for route and socket requests, and HelperDelegation::ParseAnswer reads the
 * answer line that HelperRequest::Answer produces. A round trip must be exact, and malformed or
 * out-of-range words and wrong word counts are refused. Unreadable answers become the System error
 * EPROTO.
 */
#include "HelperRequest.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "HelperDelegation.h"

namespace {

using HelperRequest::Parse;
using Route = HelperRequest::Route;

Ipv4Route MakeRoute(const char* destination, const char* mask, const char* gateway, uint32_t index, uint32_t metric) {
    // Fields in aggregate order: destination, mask, gateway, interface index and metric, with the
    // addresses from inet_addr in network byte order.
    return {inet_addr(destination), inet_addr(mask), inet_addr(gateway), index, metric};
}

// Joins the words with a space after each one, only to label a failing case.
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        text += w + " ";
    }
    return text;
}

// What the program asks is exactly what the helper carries out.
TEST(HelperRequest, RequestsSurviveTheCommandLine) {
    const Ipv4Route old = MakeRoute("198.51.100.128", "255.255.255.192", "203.0.113.1", 3, 1);
    const Ipv4Route changed = MakeRoute("198.51.100.128", "255.255.255.192", "203.0.113.1", 4, 4294967295u);
    for (const Route& request : {Route{Route::Action::Add, old, {}}, Route{Route::Action::Delete, old, {}},
                                 Route{Route::Action::Change, old, changed}}) {
        std::string why;
        const auto parsed = Parse(HelperRequest::Arguments(request), why);
        ASSERT_TRUE(parsed) << why;
        const auto& got = std::get<Route>(*parsed);
        EXPECT_EQ(got.action, request.action);
        // Whole routes are compared. changed is compared even for Add and Delete, so Parse must
        // leave it as the empty value the request had.
        EXPECT_EQ(got.route, request.route);
        EXPECT_EQ(got.changed, request.changed);
    }

    for (bool ipv6 : {false, true}) {
        HelperRequest::Socket request;
        request.ends.ipv6 = ipv6;
        const int af = ipv6 ? AF_INET6 : AF_INET;
        inet_pton(af, ipv6 ? "fe80::10" : "203.0.113.10", request.ends.localAddress.data());
        // inet_pton fills 4 bytes for IPv4 and 16 for IPv6 into the address buffers.
        inet_pton(af, ipv6 ? "2001:db8::22" : "203.0.113.22", request.ends.remoteAddress.data());
        request.ends.localPort = 80;
        request.ends.remotePort = 65535;
        std::string why;
        const auto parsed = Parse(HelperRequest::Arguments(request), why);
        ASSERT_TRUE(parsed) << why;
        const SocketReset::Ends& got = std::get<HelperRequest::Socket>(*parsed).ends;
        EXPECT_EQ(got.ipv6, ipv6);
        EXPECT_EQ(got.localAddress, request.ends.localAddress);
        EXPECT_EQ(got.remoteAddress, request.ends.remoteAddress);
        EXPECT_EQ(got.localPort, 80);
        EXPECT_EQ(got.remotePort, 65535);
    }
}

// Anything that is not an address, a mask, a number or a port is refused before the
// helper sends a single netlink message.
TEST(HelperRequest, RefusesWhatIsNotAnAddressMaskNumberOrPort) {
    const std::vector<std::string> good = {"route", "add", "198.51.100.128", "255.255.255.192", "203.0.113.1",
                                           "3",     "1"};
    struct Case {
        size_t field;
        std::string value;
    };
    // Besides the same refusals as the QString parser, a 20-digit metric far beyond 64 bits must
    // be refused rather than wrapped into a valid number.
    const Case cases[] = {
        {2, "198.51.100"},
        {2, "198.51.100.256"},
        {2, " 198.51.100.1"},
        {2, "198.51.100.1;reboot"},
        {3, "255.0.255.0"},
        {3, "255.255.255.1"},
        {3, "24"},
        {4, "gateway"},
        {5, "-1"},
        {5, "0x3"},
        {5, "2147483648"},
        {5, ""},
        {6, "4294967296"},
        {6, "99999999999999999999"},
        {6, "+1"},
        {6, "1 "},
        {1, "flush"},
    };
    std::string why;
    ASSERT_TRUE(Parse(good, why));
    for (const Case& c : cases) {
        std::vector<std::string> args = good;
        args[c.field] = c.value;
        EXPECT_FALSE(Parse(args, why)) << c.field << " " << c.value;
    }
    // A default route with a zero mask and a host route with a full mask are both accepted.
    EXPECT_TRUE(Parse({"route", "add", "0.0.0.0", "0.0.0.0", "203.0.113.1", "0", "0"}, why));
    EXPECT_TRUE(Parse({"route", "add", "203.0.113.22", "255.255.255.255", "203.0.113.1", "0", "0"}, why));

    const std::vector<std::string> socket = {"socket", "destroy",      "ipv4", "203.0.113.10",
                                             "80",     "203.0.113.22", "40000"};
    ASSERT_TRUE(Parse(socket, why));
    const Case socketCases[] = {{2, "ipv5"}, {3, "2001:db8::1"}, {4, "0"}, {4, "65536"}, {5, "host"}, {6, "-80"}};
    for (const Case& c : socketCases) {
        std::vector<std::string> args = socket;
        args[c.field] = c.value;
        EXPECT_FALSE(Parse(args, why)) << c.field << " " << c.value;
    }
    // shorter drops the metric and longer adds one word, and neither is accepted.
    std::vector<std::string> shorter(good.begin(), good.end() - 1);
    std::vector<std::string> longer = good;
    longer.push_back("extra");
    for (const auto& wrong : {shorter, longer, std::vector<std::string>{}}) {
        EXPECT_FALSE(Parse(wrong, why)) << Joined(wrong);
    }
}

TEST(HelperRequest, AnswersCarryTheErrorWithItsDomain) {
    // Answer takes a plain errno: 0 must read back as no error, and any other value as a System
    // error with that errno.
    for (int e : {0, EPERM, EACCES, ESRCH}) {
        const QString answer = QString::fromStdString(HelperRequest::Answer(e)) + "\n";
        EXPECT_EQ(HelperDelegation::ParseAnswer(answer), e == 0 ? Error() : Error::System(e));
    }
    // ParseAnswer also reads the documented domain.
    EXPECT_EQ(HelperDelegation::ParseAnswer("documented 87"), Error::Documented(87));
    for (const char* garbage :
         {"", "okay", "system", "system x", "system 0", "system +1", "documented -1", "error 1", "system 1 2"}) {
        EXPECT_EQ(HelperDelegation::ParseAnswer(garbage), Error::System(EPROTO)) << garbage;
    }
}

}  // namespace
