#include "QuickProbe.h"

#include <netinet/in.h>

#include "AddressText.h"
#include "IcmpEcho.h"
#include "NameCache.h"
#include "Platform.h"

int QuickProbe(const QString& host, uint32_t timeoutMs, bool useCache) {
    uint32_t address = INADDR_NONE;
    if (!host.isEmpty() && host[0].isDigit()) {
        address = ParseAddress(host);
        if (address == INADDR_NONE) {
            return -2;
        }
    } else if (auto cached = useCache ? NameCache::Shared().Find(host) : std::nullopt) {
        address = *cached;
    } else {
        if (!ResolveHostName(host, address)) {
            return -2;
        }
        if (useCache) {
            NameCache::Shared().Store(host, address);
        }
    }

    IcmpEcho::Request request;
    request.destination = address;
    request.timeoutMs = timeoutMs;
    request.replyBufferSize = 36;
    IcmpEcho::Reply reply;
    if (Platform::Icmp().Send(request, reply) < 1 || reply.status != IcmpEcho::kSuccess) {
        return -1;
    }
    return int(reply.roundTripMs);
}
