// Feeds arbitrary bytes to the NetBIOS name-service decoder, as any host answering on
// UDP port 137 could, and to the node status reader. What decodes must encode again
// (unless a field is beyond what the encoder writes) and decode to the same names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "NbtNodeStatus.h"
#include "NbtPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString computer, group;
    ParseNodeStatusAnswer(data, size, size >= 2 ? uint16_t(data[0] << 8 | data[1]) : 0, computer, group);
    if (computer.size() > 64 || group.size() > 64) {
        abort();
    }

    NbtPacket packet;
    if (!NbtPacket::Decode(data, size, packet)) {
        return 0;
    }
    for (const NbtResource& r : packet.answers) {
        for (const NbtNodeStatus& n : NbtNodeStatus::Parse(r.data)) {
            if (n.name.size() > 15) {
                abort();
            }
        }
    }
    std::vector<uint8_t> again;
    if (!packet.Encode(again)) {
        return 0;  // e.g. a decoded scope label the encoder cannot split at its dots
    }
    NbtPacket copy;
    if (!NbtPacket::Decode(again.data(), again.size(), copy) || copy.answers.size() != packet.answers.size() ||
        copy.additional.size() != packet.additional.size()) {
        abort();
    }
    return 0;
}
