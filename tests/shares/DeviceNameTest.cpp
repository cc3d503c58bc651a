/*
 * Table tests for the device-name helpers: which names IsValidDeviceName accepts, how
 * DefaultDeviceName derives a name from a host name, and when OfferedDeviceName replaces a factory
 * name with a generated one. The last test ties the question text to the message text, so the two
 * cannot drift apart.
 */
#include "DeviceName.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(DeviceName, ValidNamesStartWithALetterOrDigitAndHoldNoOtherSigns) {
    const struct {
        QString name;
        bool valid;
    } kCases[] = {
        {"A", true},
        {"7", true},
        {"POCKET_PC", true},
        {"pc-1_b2", true},
        {"LAB-PC-", true},
        {"", false},
        {"-PC", false},
        {"_PC", false},
        {"MY PC", false},
        {"pc.lab", false},
        {"PC|1", false},
        {"PC\t", false},
        {QString::fromUtf8("CAFÉ"), false},
        {QString::fromUtf8("ПК1"), false},
        // A fullwidth digit is a digit to Unicode but not to a NetBIOS name.
        {QString::fromUtf8("PC\xEF\xBC\x91"), false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(IsValidDeviceName(c.name), c.valid) << c.name.toStdString();
    }
}

// Worked case: "a-very-long-host-name.lab" keeps the label before the first dot, upper-cased, then
// its first 15 characters, "A-VERY-LONG-HOS". A host that starts with a dot has an empty first
// label and gives an empty name.
TEST(DeviceName, DefaultIsTheHostNamesFirstLabelInUpperCaseCutToFifteen) {
    const struct {
        QString host;
        QString expected;
    } kCases[] = {
        {"laptop", "LAPTOP"},
        {"laptop.corp.example", "LAPTOP"},
        {"a-very-long-host-name.lab", "A-VERY-LONG-HOS"},
        {"exactly15chars1", "EXACTLY15CHARS1"},
        {"", ""},
        {".lab", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(DefaultDeviceName(c.host), c.expected) << c.host.toStdString();
    }
}

// Only the exact factory name, in any letter case, is replaced. The cases fit ticks taken modulo
// 9997: 9997 wraps to PPC0000, and UINT32_MAX, 4294967295 = 9997 × 429625 + 6170, gives PPC6170.
TEST(DeviceName, AFactoryNameIsOfferedAsPpcAndFourDigitsOfTheTicks) {
    const struct {
        QString name;
        uint32_t ticks;
        QString expected;
    } kCases[] = {
        {"Pocket_PC", 0, "PPC0000"},
        {"pocket_pc", 42, "PPC0042"},
        {"POCKET_PC", 9996, "PPC9996"},
        {"Pocket_PC", 9997, "PPC0000"},
        {"Pocket_PC", UINT32_MAX, "PPC6170"},
        {"Pocket_PC2", 42, "Pocket_PC2"},
        {"Pocket PC", 42, "Pocket PC"},
        {"LAPTOP", 42, "LAPTOP"},
        {"", 42, ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(OfferedDeviceName(c.name, c.ticks), c.expected) << c.name.toStdString() << " " << c.ticks;
    }
}

TEST(DeviceName, TheQuestionIsTheMessageWithItsQuestionAppended) {
    EXPECT_EQ(QString(kNonStandardNameQuestion), QString(kNonStandardName) + "\n\nDo you want to correct it?");
    EXPECT_EQ(QString(kNonStandardName).arg("MY PC"),
              "The device ID \"MY PC\" contains one or more non-standard characters. It may cause network share "
              "fail. Please  use letters, (A-z, a-z), digits (0-9),  and hyphens (-).");
}

}  // namespace
