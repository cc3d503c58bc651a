#pragma once

#include <vector>

#include "WolEntry.h"

// Sends each entry's magic packet `retry` times to its destination and port, waiting
// `delayMs` after every packet, all over one socket; blocks for that long. Plays the
// Wake on LAN sound when `sound` is set and at least one packet was sent. Returns the
// number of packets sent; `sentEach` receives the number for each entry.
int WakeUp(const std::vector<WolEntry>& entries, int retry, int delayMs, bool sound,
           std::vector<int>* sentEach = nullptr);

// Plays the sound named by the registry value "WOL Sound File", without waiting for
// it; nothing when the value is empty or there is no registry.
void PlayWolSound();
