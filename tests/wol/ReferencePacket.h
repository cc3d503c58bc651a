#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>

// The wake-up frame as its published definition describes it, written out here apart
// from the program's builder: six bytes 0xFF, then the six MAC bytes sixteen times.
inline QByteArray ReferencePacket(const std::array<uint8_t, 6>& mac) {
    QByteArray packet;
    for (int i = 0; i < 6; ++i) {
        packet.append(char(0xFF));
    }
    for (int copy = 0; copy < 16; ++copy) {
        for (uint8_t b : mac) {
            packet.append(char(b));
        }
    }
    return packet;
}
