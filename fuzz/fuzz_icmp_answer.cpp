// Feeds arbitrary bytes to the reader of received ICMP messages, as a raw socket delivers
// any packet of the host (IPv4 header first) and the ping socket an ICMP message alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "IcmpAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IcmpAnswer answer;
    // The request the bytes are matched against comes from the input too, so that
    // matching identifiers and sequences are reached.
    const uint32_t destination = size >= 20 ? uint32_t(data[16] | data[17] << 8 | data[18] << 16 | data[19] << 24) : 0;
    const uint16_t identifier = size >= 26 ? uint16_t(data[24] << 8 | data[25]) : 0;
    const uint16_t sequence = size >= 28 ? uint16_t(data[26] << 8 | data[27]) : 0;
    if (IcmpAnswer::FromRawPacket(data, size, destination, identifier, sequence, answer) && answer.dataSize > size) {
        abort();
    }
    if (IcmpAnswer::FromPingSocket(data, size, sequence, answer) && answer.dataSize > size) {
        abort();
    }
    return 0;
}
