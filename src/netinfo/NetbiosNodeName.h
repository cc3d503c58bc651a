#pragma once

#include <QString>
#include <cstdint>

// The NetBIOS computer name and workgroup of the host at `address` (IPv4, network byte
// order): one node status request through the platform's NetBIOS name service, its
// answer awaited for at most `waitMs`. Both names are empty when nothing or nothing
// fitting answered in time (another transaction id, not a node status response).
// Blocks the calling thread for that long; safe on any thread.
void NetbiosNodeName(uint32_t address, QString& computerName, QString& workgroup, int waitMs = 20);

// A transaction id for a name-service request: a random number from 0 to 32766.
uint16_t NextNbtTransactionId();
