#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "WolEntry.h"
#include "WolSender.h"

// Sends each entry's magic packet `retry` times to its destination and port, in order,
// waiting `delayMs` after every packet, all over one socket; blocks for that long.
// The waits go through `pause` (a plain sleep when empty); when it asks to end, no
// further packet goes out. `starting(i)` runs before the packets of entries[i].
// Returns the number of packets sent; `sentEach` receives the number for each entry
// that was started.
int SendWakeUps(const std::vector<WolEntry>& entries, int retry, int delayMs, std::vector<int>* sentEach = nullptr,
                const WolSender::Pause& pause = {}, const std::function<void(size_t)>& starting = {});

// SendWakeUps, then the Wake on LAN sound when `sound` is set and at least one packet
// was sent.
int WakeUp(const std::vector<WolEntry>& entries, int retry, int delayMs, bool sound,
           std::vector<int>* sentEach = nullptr);

// Plays the sound named by the registry value "WOL Sound File", without waiting for
// it; nothing when the value is empty or there is no registry.
void PlayWolSound();
