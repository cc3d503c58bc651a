#pragma once

#include "LinuxNetbiosNameService.h"
#include "LinuxResolver.h"
#include "ScopedPlatform.h"

// ScopedPlatform with the Linux name services in place of the fakes: inside the lab they
// read the lab's own hosts and resolver files and ask only the lab's hosts. A lab test
// installs the other Linux services it exercises itself (they need the lab's settings);
// the registry, the desktop and the message boxes stay fakes.
class LabPlatform : public ScopedPlatform {
  public:
    LabPlatform() {
        Platform::Current().resolver = &linuxResolver;
        Platform::Current().netbios = &linuxNetbios;
    }

    LinuxResolver linuxResolver;
    LinuxNetbiosNameService linuxNetbios;
};
