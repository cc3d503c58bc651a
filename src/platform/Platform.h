#pragma once

class ArpResolver;
class IcmpEcho;
class IpHelper;
class Registry;
class Shell;
class UiServices;

// The process-wide set of operating-system services. The program installs the Linux
// set at start; tests install fakes (tests/fakes/ScopedPlatform.h). Services are
// owned by whoever installed them and must outlive their use.
struct Platform {
    Registry* registry = nullptr;
    UiServices* ui = nullptr;
    Shell* shell = nullptr;
    IpHelper* ipHelper = nullptr;
    IcmpEcho* icmp = nullptr;
    ArpResolver* arp = nullptr;

    static Platform& Current();
};
