#include "LinuxServices.h"

#include "CompanionProgram.h"
#include "FileRegistry.h"
#include "HelperDelegation.h"
#include "LinuxArpResolver.h"
#include "LinuxIcmpEcho.h"
#include "LinuxNetbiosNameService.h"
#include "LinuxPrinterShare.h"
#include "LinuxResolver.h"
#include "LinuxShareService.h"
#include "LinuxShell.h"
#include "Platform.h"
#include "ProgramFolder.h"

void InstallLinuxServices() {
    Platform& platform = Platform::Current();
    // Route changes and socket resets go through corvinet-helper when we lack the right.
    const QString helper = FindCompanionProgram("corvinet-helper");
    platform.registry = new FileRegistry(ProgramFile("Registry.json"));
    platform.shell = new LinuxShell;
    platform.ipHelper = new DelegatingIpHelper({}, helper);
    platform.icmp = new LinuxIcmpEcho;
    platform.arp = new LinuxArpResolver;
    platform.resolver = new LinuxResolver;
    platform.netbios = new LinuxNetbiosNameService;
    platform.sockets = new DelegatingSocketTable(helper);
    platform.printers = new LinuxPrinterShare;
    // The share redirector, corvinet-redir, started by the first call that finds it absent.
    platform.shares = new LinuxShareService(FindCompanionProgram("corvinet-redir"));
}
