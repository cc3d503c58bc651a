#pragma once

#include <QString>
#include <cstdint>

// The program's registry key, under the local-machine root.
inline constexpr char kSettingsRegistryKey[] = "Software\\Tarn\\Corvinet\\Setting";

// Machine-wide values kept in the registry rather than the settings file. Reads that
// fail give the default; writes create the key. Nothing is reported to the user.
uint32_t ReadSettingDword(const QString& name, uint32_t fallback);
bool WriteSettingDword(const QString& name, uint32_t value);
QString ReadSettingString(const QString& name, const QString& fallback);
bool WriteSettingString(const QString& name, const QString& value);

// "Main Window": the running instance's main window, for a second launch to find it.
uint32_t MainWindowHandle();
void SetMainWindowHandle(uint32_t handle);

// "Check Network Folder": run the network-folder check at start-up (default on).
// The three setters: false when the value could not be written.
bool CheckNetworkFolder();
bool SetCheckNetworkFolder(bool on);

// "Auto Detect Connetion" (sic): automatic share-connection detection (default off).
bool AutoDetectConnection();
bool SetAutoDetectConnection(bool on);

// "File Explorer PlugIn": the file-explorer plug-in is enabled (default on).
bool FileExplorerPlugIn();
bool SetFileExplorerPlugIn(bool on);

// "WOL Sound File": the sound Wake on LAN plays; the default is written back when missing.
// The default is the freedesktop sound theme's "complete" sound, which desktops ship
// (Debian: sound-theme-freedesktop); a missing file plays nothing.
inline constexpr char kDefaultWolSoundFile[] = "/usr/share/sounds/freedesktop/stereo/complete.oga";
QString WolSoundFile();
void SetWolSoundFile(const QString& path);

// "Max IP Report Size" in kilobytes: at least 50; a smaller stored value is raised to
// 50 and written back.
uint32_t MaxIpReportSize();
void SetMaxIpReportSize(uint32_t kilobytes);

// "Network Folder Name": empty when none is set.
QString NetworkFolderName();
void SetNetworkFolderName(const QString& name);
