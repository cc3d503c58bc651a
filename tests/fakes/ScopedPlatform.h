/*
 * Points every service slot of the process-wide Platform at a public fake member for the life of
 * one object, then puts the earlier set back. Tests script the fakes through these members and
 * read back what they recorded.
 */
#pragma once

#include "FakeArpResolver.h"
#include "FakeIcmpEcho.h"
#include "FakeIpHelper.h"
#include "FakeNetbiosNameService.h"
#include "FakePrinterShare.h"
#include "FakeRegistry.h"
#include "FakeResolver.h"
#include "FakeShareService.h"
#include "FakeShell.h"
#include "FakeSocketTable.h"
#include "FakeUiServices.h"
#include "Platform.h"

// Installs a fresh fake in every slot of the process-wide platform for one test and
// restores the previous set afterwards, so no test reaches the machine's services.
class ScopedPlatform {
  public:
    // saved_ is copied before the body overwrites the slots, so the destructor restores whatever
    // set was current when the scope began, real or fake.
    ScopedPlatform() : saved_(Platform::Current()) {
        Platform& platform = Platform::Current();
        platform.registry = &registry;
        platform.ui = &ui;
        platform.shell = &shell;
        platform.ipHelper = &ipHelper;
        platform.icmp = &icmp;
        platform.arp = &arp;
        platform.resolver = &resolver;
        platform.netbios = &netbios;
        platform.sockets = &sockets;
        platform.printers = &printers;
        platform.shares = &shares;
    }
    // The destructor body runs before the members are destroyed, so Platform never points at a
    // fake that has already died.
    ~ScopedPlatform() { Platform::Current() = saved_; }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

    FakeRegistry registry;
    FakeUiServices ui;
    FakeShell shell;
    FakeIpHelper ipHelper;
    FakeIcmpEcho icmp;
    FakeArpResolver arp;
    FakeResolver resolver;
    FakeNetbiosNameService netbios;
    FakeSocketTable sockets;
    FakePrinterShare printers;
    FakeShareService shares;

  private:
    Platform saved_;
};
