#pragma once

#include <QString>
#include <cstdint>

#include "NetbiosNodeName.h"

// nmbd registers its names for a few seconds after it starts; waits for its answers
// (up to 30 s). `address` in network byte order.
inline bool WaitForNameServer(uint32_t address) {
    for (int i = 0; i < 60; ++i) {
        QString computer, group;
        NetbiosNodeName(address, computer, group, 500);
        if (!computer.isEmpty()) {
            return true;
        }
    }
    return false;
}
