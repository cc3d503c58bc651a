/*
 * Keeps one process-wide Platform whose slots the program or tests fill, and hands out each
 * service by reference, stopping the process through qFatal when its slot is still null.
 */
#include "Platform.h"

#include <QtGlobal>

namespace {

template <class Service>
Service& Installed(Service* slot, const char* name) {
    if (slot == nullptr) {
        qFatal("Platform: no service installed in the slot '%s'", name);
    }
    return *slot;
}

}  // namespace

Platform& Platform::Current() {
    // A function-local static is built on the first call, once even with concurrent callers, and
    // is never replaced, so every install writes into this one object.
    static Platform current;
    return current;
}

Registry& Platform::Store() {
    return Installed(Current().registry, "registry");
}

UiServices& Platform::Ui() {
    return Installed(Current().ui, "ui");
}

Shell& Platform::Desktop() {
    return Installed(Current().shell, "shell");
}

IpHelper& Platform::Ip() {
    return Installed(Current().ipHelper, "ipHelper");
}

IcmpEcho& Platform::Icmp() {
    return Installed(Current().icmp, "icmp");
}

ArpResolver& Platform::Arp() {
    return Installed(Current().arp, "arp");
}

Resolver& Platform::Names() {
    return Installed(Current().resolver, "resolver");
}

NetbiosNameService& Platform::Netbios() {
    return Installed(Current().netbios, "netbios");
}

SocketTable& Platform::Sockets() {
    return Installed(Current().sockets, "sockets");
}

PrinterShare& Platform::Printers() {
    return Installed(Current().printers, "printers");
}

ShareService& Platform::Shares() {
    return Installed(Current().shares, "shares");
}
