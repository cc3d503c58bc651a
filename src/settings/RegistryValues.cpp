/*
 * Wraps the platform store's DWORD and string access under one fixed key in the local-machine
 * root. Each named machine-wide setting gets a getter and a setter with its own default.
 */
#include "RegistryValues.h"

#include "Platform.h"
#include "Registry.h"

namespace {

constexpr auto kRoot = Registry::Root::LocalMachine;
constexpr uint32_t kMinIpReportSize = 50;

}  // namespace

uint32_t ReadSettingDword(const QString& name, uint32_t fallback) {
    return Platform::Store().ReadDword(kRoot, kSettingsRegistryKey, name, fallback);
}

bool WriteSettingDword(const QString& name, uint32_t value) {
    return Platform::Store().WriteDword(kRoot, kSettingsRegistryKey, name, value);
}

QString ReadSettingString(const QString& name, const QString& fallback) {
    return Platform::Store().ReadString(kRoot, kSettingsRegistryKey, name, fallback);
}

bool WriteSettingString(const QString& name, const QString& value) {
    return Platform::Store().WriteString(kRoot, kSettingsRegistryKey, name, value);
}

uint32_t MainWindowHandle() {
    // Gives 0 when nothing is stored.
    return ReadSettingDword("Main Window", 0);
}
void SetMainWindowHandle(uint32_t handle) {
    WriteSettingDword("Main Window", handle);
}

bool CheckNetworkFolder() {
    // Any nonzero stored value counts as on.
    return ReadSettingDword("Check Network Folder", 1) != 0;
}
bool SetCheckNetworkFolder(bool on) {
    return WriteSettingDword("Check Network Folder", on ? 1 : 0);
}

bool AutoDetectConnection() {
    // The value name keeps its stored spelling. Correcting it would read a different value, so
    // existing settings would fall back to off.
    return ReadSettingDword("Auto Detect Connetion", 0) != 0;
}
bool SetAutoDetectConnection(bool on) {
    return WriteSettingDword("Auto Detect Connetion", on ? 1 : 0);
}

bool FileExplorerPlugIn() {
    return ReadSettingDword("File Explorer PlugIn", 1) != 0;
}
bool SetFileExplorerPlugIn(bool on) {
    return WriteSettingDword("File Explorer PlugIn", on ? 1 : 0);
}

QString WolSoundFile() {
    // Reading without a fallback tells a missing value apart from a stored empty string. Only a
    // missing value is replaced by the default and written back.
    const std::optional<QString> stored = Platform::Store().ReadString(kRoot, kSettingsRegistryKey, "WOL Sound File");
    if (stored) {
        return *stored;
    }
    WriteSettingString("WOL Sound File", kDefaultWolSoundFile);
    return kDefaultWolSoundFile;
}
void SetWolSoundFile(const QString& path) {
    WriteSettingString("WOL Sound File", path);
}

uint32_t MaxIpReportSize() {
    const uint32_t size = ReadSettingDword("Max IP Report Size", kMinIpReportSize);
    // A stored 10 is raised to 50 and written back. A missing value reads as 50 and is not
    // written.
    if (size < kMinIpReportSize) {
        WriteSettingDword("Max IP Report Size", kMinIpReportSize);
        return kMinIpReportSize;
    }
    return size;
}
void SetMaxIpReportSize(uint32_t kilobytes) {
    WriteSettingDword("Max IP Report Size", kilobytes);
}

QString NetworkFolderName() {
    return ReadSettingString("Network Folder Name", QString());
}
void SetNetworkFolderName(const QString& name) {
    WriteSettingString("Network Folder Name", name);
}
