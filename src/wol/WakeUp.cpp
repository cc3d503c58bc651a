#include "WakeUp.h"

#include "MagicPacket.h"
#include "Platform.h"
#include "RegistryValues.h"
#include "Shell.h"
#include "WolDestination.h"
#include "WolSender.h"

int WakeUp(const std::vector<WolEntry>& entries, int retry, int delayMs, bool sound, std::vector<int>* sentEach) {
    WolSender sender;
    int sent = 0;
    for (const WolEntry& e : entries) {
        const int n = sender.Send(WolDestination(e), !e.IsLocalNetwork(), e.port, MagicPacket(e.mac), retry, delayMs);
        if (sentEach) {
            sentEach->push_back(n);
        }
        sent += n;
    }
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
