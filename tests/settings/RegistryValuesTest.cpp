/*
 * Tests the settings accessors that are kept in the fake registry. Flags fall back to their
 * defaults when a value is missing, refused or not a number. The maximum report size is held at 50
 * or more and repaired in place. The sound file writes its default back, and other values
 * round-trip. A missing registry service kills the process. Registry entries can override the keys
 * that encrypt the settings file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "IntSetting.h"
#include "RegistryValues.h"
#include "ScopedPlatform.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace {

// The fake registry path of a named value under the program's settings key.
QString Value(const char* name) {
    return FakeRegistry::Path(Registry::Root::LocalMachine, "Software\\Tarn\\Corvinet\\Setting", name);
}

TEST(RegistryValues, FlagsReadTheirDefaultsAndWhatIsStored) {
    const struct {
        const char* value;
        bool (*get)();
        bool (*set)(bool);
        bool fallback;
    } cases[] = {
        {"Check Network Folder", CheckNetworkFolder, SetCheckNetworkFolder, true},
        {"Auto Detect Connetion", AutoDetectConnection, SetAutoDetectConnection, false},
        {"File Explorer PlugIn", FileExplorerPlugIn, SetFileExplorerPlugIn, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ScopedPlatform platform;
        EXPECT_EQ(c.get(), c.fallback);
        // A store that refuses the write says so, and nothing changes.
        platform.registry.failWrites = true;
        // With writes refused, the setter returns false and the getter still gives the default.
        EXPECT_FALSE(c.set(!c.fallback));
        EXPECT_EQ(c.get(), c.fallback);
        platform.registry.failWrites = false;
        EXPECT_TRUE(c.set(!c.fallback));
        // Flags are stored as DWORD 1 or 0; a default of true is set to false here, so 0 is
        // stored.
        EXPECT_EQ(platform.registry.values.value(Value(c.value)), QVariant(uint32_t(c.fallback ? 0 : 1)));
        EXPECT_EQ(c.get(), !c.fallback);
        // A value that is not a number reads as the default.
        platform.registry.values[Value(c.value)] = QVariant(QString("not a number"));
        EXPECT_EQ(c.get(), c.fallback);
    }
}

TEST(RegistryValues, MaxIpReportSizeIsAtLeastFiftyAndRepairsTheValue) {
    ScopedPlatform platform;
    EXPECT_EQ(MaxIpReportSize(), 50u);
    EXPECT_FALSE(platform.registry.values.contains(Value("Max IP Report Size")));
    // A stored 10 reads as 50, and the read writes 50 back.
    SetMaxIpReportSize(10);
    EXPECT_EQ(MaxIpReportSize(), 50u);
    EXPECT_EQ(platform.registry.values.value(Value("Max IP Report Size")), QVariant(50u));
    SetMaxIpReportSize(200);
    EXPECT_EQ(MaxIpReportSize(), 200u);
}

TEST(RegistryValues, WolSoundFileWritesItsDefaultBack) {
    ScopedPlatform platform;
    EXPECT_EQ(WolSoundFile(), "/usr/share/sounds/freedesktop/stereo/complete.oga");
    // Reading the value with none stored returns the default and also stores it.
    EXPECT_EQ(platform.registry.values.value(Value("WOL Sound File")), QVariant(QString(kDefaultWolSoundFile)));
    SetWolSoundFile("/usr/share/sounds/alarm.wav");
    EXPECT_EQ(WolSoundFile(), "/usr/share/sounds/alarm.wav");
}

TEST(RegistryValues, OtherValuesAndFailures) {
    ScopedPlatform platform;
    EXPECT_EQ(MainWindowHandle(), 0u);
    EXPECT_EQ(NetworkFolderName(), "");
    SetMainWindowHandle(1234);
    SetNetworkFolderName("NETWORK");
    EXPECT_EQ(MainWindowHandle(), 1234u);
    EXPECT_EQ(NetworkFolderName(), "NETWORK");

    // With the registry empty and writes refused, the getters still return their defaults, and a
    // direct DWORD write reports failure.
    platform.registry.values.clear();
    platform.registry.failWrites = true;
    EXPECT_EQ(WolSoundFile(), kDefaultWolSoundFile);
    EXPECT_EQ(MaxIpReportSize(), 50u);
    EXPECT_FALSE(WriteSettingDword("Check Network Folder", 0));
    EXPECT_TRUE(CheckNetworkFolder());
}

// Without a registry the values are not quietly taken as their defaults: a missing
// service is a fault.
TEST(RegistryValuesDeathTest, NoRegistryStopsTheProcess) {
    // The threadsafe style makes the death-test child start the test binary afresh rather than
    // fork the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedPlatform platform;
    Platform::Current().registry = nullptr;
    // The process must die with a message naming the registry slot, not fall back to defaults.
    EXPECT_DEATH(CheckNetworkFolder(), "slot 'registry'");
}

TEST(SettingsKeys, RegistryOverridesTheBuiltInNamesAndPasswords) {
    ScopedPlatform platform;
    const SettingsKeys defaults = ReadSettingsKeys();
    EXPECT_EQ(defaults.keyName, "Vq Basalt in Um");
    EXPECT_EQ(defaults.keyPassword, "q7304");
    EXPECT_EQ(defaults.fileKeyName, "Pelka");
    EXPECT_EQ(defaults.fileKeyPassword, "Pelka");

    platform.registry.values[Value("Settings Key Name")] = QString("site key");
    platform.registry.values[Value("Settings Key Password")] = QString("");
    // An empty file key name falls back to the built-in name, since DeriveKey gives no key for an
    // empty name. An empty key password is kept as it is.
    platform.registry.values[Value("Settings File Key Name")] = QString("");  // no key from an empty name
    platform.registry.values[Value("Settings File Key Password")] = QString("pw");
    const SettingsKeys keys = ReadSettingsKeys();
    EXPECT_EQ(keys.keyName, "site key");
    EXPECT_EQ(keys.keyPassword, "");
    EXPECT_EQ(keys.fileKeyName, "Pelka");
    EXPECT_EQ(keys.fileKeyPassword, "pw");

    // A file written with the site's keys reads only with them.
    QTemporaryDir dir;
    const QString ini = dir.filePath("Corvinet.ini");
    // A store built with these keys saves a file that the built-in keys then fail to load.
    SettingsStore site(keys);
    IntSetting("Options", "A", 0, &site).Set(6);
    ASSERT_TRUE(site.Save(ini));
    site.Clear();
    SettingsStore builtIn;
    EXPECT_FALSE(builtIn.Load(ini));
    SettingsStore again(keys);
    ASSERT_TRUE(again.Load(ini));
    EXPECT_EQ(IntSetting("Options", "A", 0, &again).Get(), 6u);
}

}  // namespace
