#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "LookupReplies.h"

namespace {

struct DomainCase {
    const char* host;
    const char* domain;
};

TEST(WhoisDomain, LastTwoLabelsUnlessTheNameIsTooShortOrStartsWithItsDot) {
    const DomainCase cases[] = {
        {"core1.fra.example.net", "example.net"},
        {"example.net", "example.net"},        // one dot: the whole name
        {"localhost", "localhost"},            // no dot
        {".example.net", ".example.net"},      // the next-to-last dot is the first character
        {"www.example.org", "example.org"},    // "www." dropped, then the last two labels
        {"a.www.example.org", "example.org"},  // "www." inside: the first four characters go all the same
        {"abc.www.x", "www.x"},                // ... which can leave "www." itself in the domain
        {"www.", ""},                          // nothing left: an empty domain
        {"r2.alpha.lab.", "lab."},             // a trailing dot counts as a label end
    };
    for (const DomainCase& c : cases) {
        EXPECT_EQ(WhoisDomain(c.host), QString(c.domain)) << c.host;
    }
}

struct ReplyCase {
    QByteArray reply;
    const char* registrant;
};

TEST(ParseWhoisReply, TheLineAfterTheFirstRegistrantLabelTrimmed) {
    const ReplyCase cases[] = {
        {"Domain: alpha.lab\r\nRegistrant:\r\n    Alpha Routers Ltd\r\n    Street 1\r\n", "Alpha Routers Ltd"},
        {"Registrant: Same Line Inc.  \nRegistrant: Second\n", "Same Line Inc."},
        {"Registrant:\n\n \r\n\tTabbed Org\t\r\n", "Tabbed Org"},  // a tab is not skipped, but trimmed
        {"registrant: lower case\n", ""},                          // the label is exact
        {"Domain: beta.lab\r\nNo such block\r\n", ""},
        {"Registrant:", ""},            // the reply ends right after the label
        {"Registrant:\r\n\r\n  ", ""},  // only white space after it
        {"Registrant: Last line without end", "Last line without end"},
        {"Registrant: Caf\xc3\xa9 Ltd\n", "Caf\u00e9 Ltd"},  // valid UTF-8
        {"Registrant: Caf\xe9 Ltd\n", "Caf\u00e9 Ltd"},      // not UTF-8: one character per byte
    };
    for (const ReplyCase& c : cases) {
        EXPECT_EQ(ParseWhoisReply(c.reply), QString::fromUtf8(c.registrant)) << c.reply.constData();
    }
    // The reply is bytes, not a C string: a zero byte is one more character.
    EXPECT_EQ(ParseWhoisReply(QByteArray("Registrant: A\0B\n", 16)), QString::fromLatin1("A\0B", 3));
}

struct LocationCase {
    QByteArray answer;
    const char* address;
    const char* location;
};

TEST(ParseLocationAnswer, CityThenCountryUntrimmed) {
    const LocationCase cases[] = {
        {"Country: LABLAND (LL)\nCity: Hop Town\n", "203.0.113.130", "Hop Town LABLAND "},
        {"Country: LABLAND (LL)\n", "203.0.113.1", "LABLAND "},      // no city: no leading space
        {"City: Hop Town\n", "203.0.113.1", "Hop Town "},            // no country: the city's space stays
        {"City: (Unknown city)\nCountry: X\n", "203.0.113.1", "X"},  // nothing taken for the city: no space
        {"Country: NETHERLANDS\r\nCity: Amsterdam\r\n", "207.45.1.2", "Amsterdam UNITED STATES"},
        {"City: Amsterdam\r\n", "207.45.1.2", "Amsterdam "},  // the rule needs a country line
        {"Country: NETHERLANDS\n", "207.4.5.1", "NETHERLANDS"},
        {"Country:", "203.0.113.1", ""},         // the label at the very end
        {"City:XHop\n", "203.0.113.1", "Hop "},  // one character after the label is skipped, whatever it is
        {"nothing here", "203.0.113.1", ""},
        {QByteArray("City: A\0Country: B\n", 19), "203.0.113.1", "A "},  // read up to the first zero byte
        {"City: M\xc3\xbcnchen\nCountry: D\xfc\n", "203.0.113.1", "M\u00fcnchen D\u00fc"},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(ParseLocationAnswer(c.answer, QString(c.address)), QString::fromUtf8(c.location))
            << c.answer.constData();
    }
}

}  // namespace
