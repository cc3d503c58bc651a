#pragma once

#include <QString>
#include <QtGlobal>

// One notification passed through the event hub: its type and the one parameter its
// poster gave. The types below are the ones the tools agree on.
struct HubEvent {
    enum Type : int {
        kHistoryChanged = 1,  // text: the history list's section name
        kAddressChanged = 4,  // the device's addresses changed
        kWolListChanged = 5,  // the Wake on LAN list changed
        kPingAddress = 6,     // param: the IPv4 address to ping, network byte order
        kShareSwitches = 7,   // the NETWORK folder, plug-in or automatic-mode switch changed
        kShareStatuses = 8,   // automatic mode changed the status of shares in the list
    };

    int type = 0;
    quint64 param = 0;
    QString text;
};
