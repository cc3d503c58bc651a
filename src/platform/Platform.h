#pragma once

class ArpResolver;
class IcmpEcho;
class IpHelper;
class NetbiosNameService;
class PrinterShare;
class Registry;
class Resolver;
class ShareService;
class Shell;
class SocketTable;
class UiServices;

// The process-wide set of operating-system services. The program installs the Linux
// set at start; tests install fakes (tests/fakes/ScopedPlatform.h). Services are
// owned by whoever installed them and must outlive their use.
//
// Code asks for a service through the accessors below. A slot that nobody filled stops
// the process with the slot's name: a forgotten service is a fault to see at once, not
// work silently skipped nor a test that reaches the machine.
struct Platform {
    Registry* registry = nullptr;
    UiServices* ui = nullptr;
    Shell* shell = nullptr;
    IpHelper* ipHelper = nullptr;
    IcmpEcho* icmp = nullptr;
    ArpResolver* arp = nullptr;
    Resolver* resolver = nullptr;
    NetbiosNameService* netbios = nullptr;
    SocketTable* sockets = nullptr;
    PrinterShare* printers = nullptr;
    ShareService* shares = nullptr;

    static Platform& Current();

    static Registry& Store();
    static UiServices& Ui();
    static Shell& Desktop();
    static IpHelper& Ip();
    static IcmpEcho& Icmp();
    static ArpResolver& Arp();
    static Resolver& Names();
    static NetbiosNameService& Netbios();
    static SocketTable& Sockets();
    static PrinterShare& Printers();
    static ShareService& Shares();
};
