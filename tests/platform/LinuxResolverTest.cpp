#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "LinuxResolver.h"

// Only texts that the resolver answers without asking anyone (names are looked up in the
// lab, whose name files are its own).
TEST(LinuxResolver, AddressesOfTextsAnsweredWithoutALookUp) {
    struct Case {
        QString host;
        std::optional<uint32_t> address;
    } cases[] = {
        {"127.0.0.1", inet_addr("127.0.0.1")},
        {"198.51.100.7", inet_addr("198.51.100.7")},
        {"127.1", inet_addr("127.0.0.1")},  // the short forms the C library reads
        {"", std::nullopt},
        {QString("127.0.0.1") + QChar(0) + "x", std::nullopt},  // never cut short at the NUL
    };
    LinuxResolver resolver;
    for (const Case& c : cases) {
        EXPECT_EQ(resolver.AddressOf(c.host), c.address) << c.host.toStdString();
    }
}
