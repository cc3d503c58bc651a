/*
 * Sends the magic packets of a list of Wake on LAN entries through one sender, entry after entry.
 * It can play the Wake on LAN sound once a send got a packet out. A caller's pause times the waits
 * and, by returning true, ends the loop before the next entry.
 */
#include "WakeUp.h"

#include "MagicPacket.h"
#include "Platform.h"
#include "RegistryValues.h"
#include "Shell.h"
#include "WolDestination.h"
#include "WolSender.h"

int SendWakeUps(const std::vector<WolEntry>& entries, int retry, int delayMs, std::vector<int>* sentEach,
                const WolSender::Pause& pause, const std::function<void(size_t)>& starting) {
    WolSender sender;
    bool stopped = false;
    // Without a pause of the caller's the sender sleeps, and nothing ever stops.
    const WolSender::Pause wait = pause ? WolSender::Pause([&](int ms) { return stopped = pause(ms); }) : nullptr;
    int sent = 0;
    // stopped is set by the wrapped pause and checked here, so no entry after a stop is started
    // and sentEach stays shorter than entries.
    for (size_t i = 0; i < entries.size() && !stopped; ++i) {
        if (starting) {
            starting(i);
        }
        const WolEntry& e = entries[i];
        const int n =
            sender.Send(WolDestination(e), !e.IsLocalNetwork(), e.port, MagicPacket(e.mac), retry, delayMs, wait);
        if (sentEach) {
            sentEach->push_back(n);
        }
        sent += n;
    }
    return sent;
}

int WakeUp(const std::vector<WolEntry>& entries, int retry, int delayMs, bool sound, std::vector<int>* sentEach) {
    const int sent = SendWakeUps(entries, retry, delayMs, sentEach);
    if (sent > 0 && sound) {
        PlayWolSound();
    }
    return sent;
}

void PlayWolSound() {
    const QString file = WolSoundFile();
    if (!file.isEmpty()) {
        Platform::Desktop().PlaySound(file);
    }
}
