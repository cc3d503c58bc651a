#include "LinuxServices.h"

#include "FileRegistry.h"
#include "LinuxArpResolver.h"
#include "LinuxIcmpEcho.h"
#include "LinuxIpHelper.h"
#include "LinuxNetbiosNameService.h"
#include "LinuxResolver.h"
#include "LinuxShell.h"
#include "LinuxSocketTable.h"
#include "Platform.h"
#include "ProgramFolder.h"
#include "QtUiServices.h"

void InstallLinuxServices() {
    Platform& platform = Platform::Current();
    platform.registry = new FileRegistry(ProgramFile("Registry.json"));
    platform.ui = new QtUiServices;
    platform.shell = new LinuxShell;
    platform.ipHelper = new LinuxIpHelper;
    platform.icmp = new LinuxIcmpEcho;
    platform.arp = new LinuxArpResolver;
    platform.resolver = new LinuxResolver;
    platform.netbios = new LinuxNetbiosNameService;
    platform.sockets = new LinuxSocketTable;
}
