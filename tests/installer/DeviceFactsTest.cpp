/*
 * Checks that the detection command's three-part answer parses into device facts. It also checks
 * what those facts give: the Linux flag, the platform class, the supported processor name and the
 * package chosen from a folder listing. Table rows run through the four queries in one loop. Other
 * tests fix which answers parse to nothing and that fields are matched exactly.
 */
#include <gtest/gtest.h>

#include "DeviceFacts.h"

namespace {

// The detection command's output as a device would print it.
QString Answer(const QString& uname, const QString& osRelease, const QString& architecture) {
    // The three parts are joined by lines that hold only "--", and the answer ends with a newline.
    // Answer("Linux aarch64", kDebian, "arm64") thus starts "Linux aarch64\n--\n".
    return uname + "\n--\n" + osRelease + "\n--\n" + architecture + "\n";
}

const QString kDebian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n";
const QString kMobian = "ID=mobian\nID_LIKE=debian\nVERSION_ID=\"12\"\n";
const QString kPostmarket = "ID=\"postmarketos\"\nID_LIKE=\"alpine\"\n";
const QString kUbuntuTouch = "ID=ubuntu\nID_LIKE='ubuntu debian'\n";
// The listing to choose from. The expected results show that 1.10.0 beats 1.2.0, so versions
// compare as numbers and not as text. They also show that the -dbg package and the .part file
// never count, even for armhf, where they are the only armhf names.
const QStringList kFolder = {"corvinet_1.2.0_arm64.deb",
                             "corvinet_1.10.0_arm64.deb",
                             "corvinet_1.10.0_amd64.deb",
                             "corvinet_1.10.0_i386.deb",
                             "readme.txt",
                             "corvinet-dbg_1.10.0_armhf.deb",
                             "corvinet_1.10.0_armhf.deb.part"};

TEST(DeviceFacts, TheDetectionAnswerGivesClassProcessorAndPackage) {
    struct Case {
        const char* what;
        QString answer;
        bool linux;
        PlatformClass platformClass;
        QString processor;  // empty: unsupported
        QString package;    // empty: none, the offer of the manual installation
    };
    const Case cases[] = {
        {"Debian on arm64, highest version wins", Answer("Linux aarch64", kDebian, "arm64"), true,
         PlatformClass::DebianFamily, "arm64", "corvinet_1.10.0_arm64.deb"},
        {"a Debian derivative through ID_LIKE", Answer("Linux x86_64", kMobian, "amd64"), true,
         PlatformClass::DebianFamily, "amd64", "corvinet_1.10.0_amd64.deb"},
        {"quoted ID_LIKE list", Answer("Linux armv7l", kUbuntuTouch, "armhf"), true, PlatformClass::DebianFamily,
         "armhf", ""},
        {"i386 is built nowhere: no package even though one lies there", Answer("Linux i686", kDebian, "i386"), true,
         PlatformClass::DebianFamily, "", ""},
        {"riscv64", Answer("Linux riscv64", kDebian, "riscv64"), true, PlatformClass::DebianFamily, "", ""},
        {"not Debian, no dpkg", Answer("Linux aarch64", kPostmarket, ""), true, PlatformClass::Other, "", ""},
        {"not Linux", Answer("FreeBSD arm64", "ID=freebsd\n", ""), false, PlatformClass::Other, "", ""},
    };
    // Every row must parse, including the rows with an empty architecture part and a non-Linux
    // system; only the answers of their queries differ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<DeviceFacts> facts = ParseDeviceFacts(c.answer);
        ASSERT_TRUE(facts);
        EXPECT_EQ(IsLinux(*facts), c.linux);
        EXPECT_EQ(ClassOf(*facts), c.platformClass);
        EXPECT_EQ(SupportedArchitecture(*facts), c.processor);
        EXPECT_EQ(ChoosePackage(*facts, kFolder), c.package);
    }
}

// None of these four answers may yield facts: an empty one, a single line, one whose parts are not
// in the expected shape, and a shell error in place of uname.
TEST(DeviceFacts, AnAnswerOfAnotherShapeIsNoDetection) {
    for (const QString& answer : {QString(), QString("Linux aarch64\n"), QString("Linux\n--\nID=debian\n--\narm64"),
                                  QString("bash: uname: command not found\n--\n--\n")}) {
        SCOPED_TRACE(answer.toStdString());
        EXPECT_FALSE(ParseDeviceFacts(answer));
    }
}

// The uname line splits at its space into system and machine.
TEST(DeviceFacts, FieldsAreReadExactlyAndSeparatorLinesOnlyAlone) {
    // "--" inside a value is no separator; keys are whole names (VERSION_ID is not ID).
    const auto facts = ParseDeviceFacts(Answer("Linux aarch64", "VERSION_ID=12\nID=debian\nNAME=\"a--b\"", "arm64"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->system, "Linux");
    EXPECT_EQ(facts->machine, "aarch64");
    EXPECT_EQ(facts->id, "debian");
    EXPECT_EQ(facts->architecture, "arm64");
}

}  // namespace
