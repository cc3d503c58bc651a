#include "DnsSweep.h"

#include "Platform.h"
#include "Resolver.h"

DnsSweep::ProbeFunction DnsSweep::MakeProbe(const Request&) const {
    return [names = &Platform::Names()](uint32_t address, bool, WorkerRun&) -> std::optional<ScanFinding> {
        ScanFinding finding;
        finding.address = address;
        // A name is at most 511 bytes on its way to the page.
        finding.name = names->NameOf(address).left(511);
        if (finding.name.isEmpty()) {
            return std::nullopt;
        }
        return finding;
    };
}
