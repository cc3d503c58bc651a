#include "LinuxServices.h"

#include <QFileInfo>

#include "FileRegistry.h"
#include "HelperDelegation.h"
#include "LinuxArpResolver.h"
#include "LinuxIcmpEcho.h"
#include "LinuxNetbiosNameService.h"
#include "LinuxPrinterShare.h"
#include "LinuxResolver.h"
#include "LinuxShell.h"
#include "Platform.h"
#include "ProgramFolder.h"
#include "QtUiServices.h"

void InstallLinuxServices() {
    Platform& platform = Platform::Current();
    // Route changes and socket resets go through corvinet-helper when we lack the right.
    const QString helper = HelperDelegation::FindHelper(QFileInfo("/proc/self/exe").canonicalPath());
    platform.registry = new FileRegistry(ProgramFile("Registry.json"));
    platform.ui = new QtUiServices;
    platform.shell = new LinuxShell;
    platform.ipHelper = new DelegatingIpHelper({}, helper);
    platform.icmp = new LinuxIcmpEcho;
    platform.arp = new LinuxArpResolver;
    platform.resolver = new LinuxResolver;
    platform.netbios = new LinuxNetbiosNameService;
    platform.sockets = new DelegatingSocketTable(helper);
    platform.printers = new LinuxPrinterShare;
}
