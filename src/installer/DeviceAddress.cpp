/*
 * Checks a device address and keeps it in one INI file between runs. SettingsFile picks the file
 * on each call, so a deskinstall.ini placed beside the installer takes over from the one in the
 * user's config folder.
 */
#include "DeviceAddress.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString SettingsFile(const QString& installerFolder) {
    const QString beside = installerFolder + "deskinstall.ini";
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/corvinet/deskinstall.ini";
}

}  // namespace

bool DeviceAddress::IsValid() const {
    // Host names, IPv4 and IPv6 addresses, user names: nothing that starts an option or
    // carries a shell or ssh meta character.
    static const QRegularExpression hostPattern(QRegularExpression::anchoredPattern("[A-Za-z0-9_][A-Za-z0-9_.:%-]*"));
    static const QRegularExpression userPattern(QRegularExpression::anchoredPattern("[A-Za-z0-9_][A-Za-z0-9_.-]*"));
    // Neither value may start with '-', so ssh cannot read it as an option, and each pattern needs
    // at least one character, so an empty host or user fails; only the host may also hold ':' and
    // '%', as IPv6 addresses with a zone need.
    return hostPattern.match(host).hasMatch() && userPattern.match(user).hasMatch() && port >= 1 && port <= 65535;
}

DeviceAddress LoadDeviceAddress(const QString& installerFolder) {
    const QSettings settings(SettingsFile(installerFolder), QSettings::IniFormat);
    return {.host = settings.value("device/host").toString(),
            .user = settings.value("device/user").toString(),
            .port = settings.value("device/port", 22).toInt()};
}

void SaveDeviceAddress(const QString& installerFolder, const DeviceAddress& address) {
    QSettings settings(SettingsFile(installerFolder), QSettings::IniFormat);
    settings.setValue("device/host", address.host);
    settings.setValue("device/user", address.user);
    settings.setValue("device/port", address.port);
}
