#include "LinuxPrinterShare.h"

#include <gtest/gtest.h>

namespace {

TEST(LinuxPrinterShare, PrinterNamesBecomeSmbUrls) {
    const struct {
        const char* printer;
        const char* url;  // empty: not a printer share's name
    } cases[] = {
        {"\\\\labsmb\\raw", "smb://labsmb/raw"},
        {"smb://198.51.100.70/raw", "smb://198.51.100.70/raw"},
        {"SMB://labsmb/raw", "smb://labsmb/raw"},
        {"\\\\labsmb\\Lab Printer", "smb://labsmb/Lab%20Printer"},
        // A user name, a port or a second share in the name would be read as such.
        {"\\\\user@host:139\\p;q", "smb://user%40host%3A139/p%3Bq"},
        {"\\\\labsmb", ""},
        {"\\\\labsmb\\", ""},
        {"\\\\\\raw", ""},
        {"labsmb\\raw", ""},
        {"/dev/lp0", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinuxPrinterShare::SmbUrl(c.printer), QByteArray(c.url)) << c.printer;
    }
}

// Names that are no printer share's fail at once, without the library or the network.
TEST(LinuxPrinterShare, AMalformedNameIsNotOpened) {
    LinuxPrinterShare printers;
    EXPECT_EQ(printers.Print("LPT1:", "text"), PrinterShare::Result::NotOpened);
    EXPECT_EQ(printers.Print("\\\\labsmb", "text"), PrinterShare::Result::NotOpened);
}

}  // namespace
