/*
 * Tests HelperProtocol, which turns a route or socket request into command-line words, parses
 * those words back, and encodes the helper's answer as an Error. A round trip must return the same
 * request. Parse must refuse any field that is not a well-formed address, mask, number or port,
 * and any wrong word count. An unreadable answer becomes the System error EPROTO.
 */
#include "HelperProtocol.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using HelperProtocol::Parse;
using HelperProtocol::RouteRequest;
using HelperProtocol::SocketRequest;

uint32_t Ip(const char* dotted) {
    // inet_addr returns the address in network byte order, which is the form the route fields are
    // filled with here.
    return inet_addr(dotted);
}

IpHelper::RouteRow Route(const char* destination, const char* mask, const char* gateway, uint32_t index,
                         uint32_t metric) {
    IpHelper::RouteRow r;
    r.destination = Ip(destination);
    r.mask = Ip(mask);
    r.gateway = Ip(gateway);
    r.interfaceIndex = index;
    r.metric[0] = metric;
    return r;
}

// Compares the fields that Route sets, the first metric among them.
bool SameRoute(const IpHelper::RouteRow& a, const IpHelper::RouteRow& b) {
    return a.destination == b.destination && a.mask == b.mask && a.gateway == b.gateway &&
           a.interfaceIndex == b.interfaceIndex && a.metric[0] == b.metric[0];
}

// What the program asks is exactly what the helper carries out.
TEST(HelperProtocol, RequestsSurviveTheCommandLine) {
    const IpHelper::RouteRow old = Route("198.51.100.128", "255.255.255.192", "203.0.113.1", 3, 1);
    // The changed route moves to interface 4 with the largest 32-bit metric, so the upper bound
    // must survive the words.
    const IpHelper::RouteRow changed = Route("198.51.100.128", "255.255.255.192", "203.0.113.1", 4, 4294967295u);
    for (const RouteRequest& request :
         {RouteRequest{RouteRequest::Action::Add, old, {}}, RouteRequest{RouteRequest::Action::Delete, old, {}},
          RouteRequest{RouteRequest::Action::Change, old, changed}}) {
        QString why;
        // why receives Parse's reason for refusing, and it is printed if the round trip fails.
        const auto parsed = Parse(HelperProtocol::Arguments(request), why);
        ASSERT_TRUE(parsed) << why.toStdString();
        const auto& got = std::get<RouteRequest>(*parsed);
        EXPECT_EQ(got.action, request.action);
        EXPECT_TRUE(SameRoute(got.route, request.route));
        // changed is only meaningful for Change, so it is compared only then.
        if (request.action == RouteRequest::Action::Change) {
            EXPECT_TRUE(SameRoute(got.changed, request.changed));
        }
    }

    for (SocketTable::Family family : {SocketTable::Family::Ipv4, SocketTable::Family::Ipv6}) {
        SocketRequest request;
        request.row.family = family;
        const int af = family == SocketTable::Family::Ipv6 ? AF_INET6 : AF_INET;
        // inet_pton writes 4 bytes for IPv4 and 16 for IPv6 into the row's address buffers.
        inet_pton(af, af == AF_INET ? "203.0.113.10" : "2001:db8::10", request.row.localAddress.data());
        inet_pton(af, af == AF_INET ? "203.0.113.22" : "2001:db8::22", request.row.remoteAddress.data());
        request.row.localPort = 80;
        request.row.remotePort = 65535;
        QString why;
        const auto parsed = Parse(HelperProtocol::Arguments(request), why);
        ASSERT_TRUE(parsed) << why.toStdString();
        const SocketTable::Row& got = std::get<SocketRequest>(*parsed).row;
        // The parsed row comes back as TCP, although the request left its protocol at the default.
        EXPECT_EQ(got.protocol, SocketTable::Protocol::Tcp);
        EXPECT_EQ(got.family, family);
        EXPECT_EQ(got.localAddress, request.row.localAddress);
        EXPECT_EQ(got.remoteAddress, request.row.remoteAddress);
        EXPECT_EQ(got.localPort, 80);
        EXPECT_EQ(got.remotePort, 65535);
    }
}

// Anything that is not an address, a mask, a number or a port is refused before the
// helper sends a single netlink message.
TEST(HelperProtocol, RefusesWhatIsNotAnAddressMaskNumberOrPort) {
    // The words are command, action, destination, mask, gateway, interface index and metric, and
    // each case below breaks exactly one of them.
    const QStringList good = {"route", "add", "198.51.100.128", "255.255.255.192", "203.0.113.1", "3", "1"};
    struct Case {
        int field;
        QString value;
    };
    // Masks must be dotted and contiguous, so a prefix length such as 24 is refused. The interface
    // index is refused at 2147483648, while the metric accepts values up to 4294967295.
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
        {6, "+1"},
        {6, "1 "},
        {1, "flush"},
    };
    QString why;
    ASSERT_TRUE(Parse(good, why));
    for (const Case& c : cases) {
        QStringList args = good;
        args[c.field] = c.value;
        EXPECT_FALSE(Parse(args, why)) << c.field << " " << c.value.toStdString();
    }
    // An all-zero default route and a host route with a full mask are both accepted, so the mask
    // check allows both ends of the range.
    EXPECT_TRUE(Parse({"route", "add", "0.0.0.0", "0.0.0.0", "203.0.113.1", "0", "0"}, why));
    EXPECT_TRUE(Parse({"route", "add", "203.0.113.22", "255.255.255.255", "203.0.113.1", "0", "0"}, why));

    // Socket words are command, action, family, local address, local port, remote address and
    // remote port.
    const QStringList socket = {"socket", "destroy", "ipv4", "203.0.113.10", "80", "203.0.113.22", "40000"};
    ASSERT_TRUE(Parse(socket, why));
    // An IPv6 address under family ipv4 is refused, and port 0 is refused as well as 65536.
    const Case socketCases[] = {{2, "ipv5"}, {3, "2001:db8::1"}, {4, "0"}, {4, "65536"}, {5, "host"}, {6, "-80"}};
    for (const Case& c : socketCases) {
        QStringList args = socket;
        args[c.field] = c.value;
        EXPECT_FALSE(Parse(args, why)) << c.field << " " << c.value.toStdString();
    }
    // Six or eight words instead of seven are refused, and so is an empty list.
    EXPECT_FALSE(Parse(good.mid(0, 6), why));
    EXPECT_FALSE(Parse(good + QStringList{"extra"}, why));
    EXPECT_FALSE(Parse({}, why));
}

TEST(HelperProtocol, AnswersCarryTheErrorWithItsDomain) {
    for (const Error& e : {Error(), Error::System(EPERM), Error::System(ESRCH), Error::Documented(87)}) {
        // The answer followed by a newline must parse back to the same error, domain included.
        EXPECT_EQ(HelperProtocol::ParseAnswer(HelperProtocol::Answer(e) + "\n"), e);
    }
    // Empty, unknown, non-numeric and zero system codes and negative documented codes are refused,
    // and each maps to System(EPROTO).
    for (const char* garbage : {"", "okay", "system", "system x", "system 0", "documented -1", "error 1"}) {
        EXPECT_EQ(HelperProtocol::ParseAnswer(garbage), Error::System(EPROTO)) << garbage;
    }
}

}  // namespace
