#pragma once

#include "FakeArpResolver.h"
#include "FakeIcmpEcho.h"
#include "FakeRegistry.h"
#include "FakeShell.h"
#include "FakeUiServices.h"
#include "Platform.h"

// Installs fresh fakes as the process-wide platform for one test and restores the
// previous set afterwards.
class ScopedPlatform {
  public:
    ScopedPlatform() : saved_(Platform::Current()) {
        Platform::Current().registry = &registry;
        Platform::Current().ui = &ui;
        Platform::Current().shell = &shell;
        Platform::Current().icmp = &icmp;
        Platform::Current().arp = &arp;
    }
    ~ScopedPlatform() { Platform::Current() = saved_; }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

    FakeRegistry registry;
    FakeUiServices ui;
    FakeShell shell;
    FakeIcmpEcho icmp;
    FakeArpResolver arp;

  private:
    Platform saved_;
};
