#include "ArpSweep.h"

#include "ArpResolver.h"
#include "Platform.h"

ArpSweep::ProbeFunction ArpSweep::MakeProbe(const Request& request) const {
    return [arp = &Platform::Arp(), source = request.source](uint32_t address, bool alive,
                                                             WorkerRun& run) -> std::optional<ScanFinding> {
        ScanFinding finding;
        finding.address = address;
        // Two requests, the second after a pause; a host known to be alive gets a second
        // pair before it counts as silent.
        const auto askTwice = [&] {
            if (!arp->SendArp(address, source, finding.mac.data())) {
                return true;
            }
            if (run.Sleep(kRetryMs)) {
                return false;
            }
            return !arp->SendArp(address, source, finding.mac.data());
        };
        bool answered = askTwice();
        if (!answered && alive && !run.StopRequested()) {
            answered = askTwice();
        }
        if (!answered || !finding.HasMac()) {
            return std::nullopt;
        }
        return finding;
    };
}
