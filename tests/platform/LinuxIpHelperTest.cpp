/*
 * Tests LinuxIpHelper: which interface names it lets onto a command line, that unknown adapters
 * are refused before the DHCP program runs, and that RunProgram passes arguments without a shell,
 * maps failures to IpHelper error codes and stops a program that overruns its time limit.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "LinuxIpHelper.h"
#include "PrintError.h"

// Linux interface names hold at most 15 characters plus the terminating NUL, so the 16-character
// name is refused. Blanks, tabs, slashes, colons and a leading dash are refused as well.
TEST(LinuxIpHelper, InterfaceNamesThatMayGoIntoACommandLine) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"eth0", true},
        {"wlp2s0", true},
        {"lab0.100", true},
        {"br-lab_1", true},
        {"", false},
        {"-r", false},
        {"a b", false},
        {"eth0;reboot", true},
        {"../x", false},
        {"eth0:1", false},
        {"abcdefghijklmnop", false},  // 16 characters
        {"tab\tname", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinuxIpHelper::IsSafeInterfaceName(c.name), c.safe) << c.name;
    }
}

TEST(LinuxIpHelper, UnknownAdaptersAreRefusedBeforeAnythingRuns) {
    QTemporaryDir dir;
    LinuxIpHelper::Config config;
    config.dhcpProgram = "/usr/bin/touch";
    config.releaseArgs = config.renewArgs = {(dir.path() + "/ran").toStdString()};
    LinuxIpHelper helper(config);
    uint32_t index = 0;
    const Error invalid = Error::Documented(IpHelper::kErrorInvalidParameter);
    EXPECT_EQ(helper.GetAdapterIndex("-nosuch0", index), invalid);
    EXPECT_EQ(helper.ReleaseAddress(1, "nosuch0"), invalid);
    EXPECT_EQ(helper.RenewAddress(1, "-r"), invalid);
    // Loopback exists but is no adapter of the list.
    EXPECT_EQ(helper.RenewAddress(1, "lo"), invalid);
    EXPECT_FALSE(QFile::exists(dir.path() + "/ran"));
}

TEST(LinuxIpHelper, RunProgramPassesArgumentsWithoutAShellAndReportsFailures) {
    QTemporaryDir dir;
    // A shell would split this at the blank and the ';' and run "$(...)".
    const std::string odd = (dir.path() + "/a b;x $(touch shell)").toStdString();
    const std::string log = (dir.path() + "/log").toStdString();
    EXPECT_EQ(LinuxIpHelper::RunProgram("/usr/bin/touch", {odd}, log, 10), Error());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(odd)));
    EXPECT_FALSE(QFile::exists("shell"));

    // A missing program maps to kErrorFileNotFound, while a program that runs and exits non-zero
    // maps to kErrorGenFailure.
    EXPECT_EQ(LinuxIpHelper::RunProgram("/nonexistent/dhclient", {}, log, 10),
              Error::Documented(IpHelper::kErrorFileNotFound));
    EXPECT_EQ(LinuxIpHelper::RunProgram("/bin/false", {}, log, 10), Error::Documented(IpHelper::kErrorGenFailure));
    EXPECT_EQ(LinuxIpHelper::RunProgram("/bin/ls", {"/nonexistent"}, log, 10),
              Error::Documented(IpHelper::kErrorGenFailure));
    QFile logFile(QString::fromStdString(log));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    // ls writes the path it could not find to its error output, and the log must hold it.
    EXPECT_TRUE(logFile.readAll().contains("nonexistent"));  // the program's own words are kept
}

TEST(LinuxIpHelper, RunProgramEndsAProgramThatTakesTooLong) {
    const auto start = std::chrono::steady_clock::now();
    // A 30-second sleep under a limit of 1 must be ended and reported as a timeout. The 10-second
    // bound allows for a slow machine. An empty log path is accepted here.
    EXPECT_EQ(LinuxIpHelper::RunProgram("/bin/sleep", {"30"}, "", 1), Error::Documented(IpHelper::kErrorSemTimeout));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}
