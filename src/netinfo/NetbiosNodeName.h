#pragma once

#include <QString>
#include <cstdint>

// The NetBIOS computer name and workgroup of the host at `address` (IPv4, network byte
// order): one node status request to its UDP port 137 and one answer from there awaited
// for at most `waitMs` (datagrams from any other sender are never read). Both names are
// empty when nothing or nothing fitting answered in time, or the port is closed. Blocks
// the calling thread for that long; safe on any thread.
void NetbiosNodeName(uint32_t address, QString& computerName, QString& workgroup, int waitMs = 20);

// A transaction id for a name-service request: rand() modulo 32767, the generator seeded
// with the tick count whenever the last id drawn was 0 (so at first use).
uint16_t NextNbtTransactionId();
