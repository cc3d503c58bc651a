#include "QuickProbe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "AddressText.h"
#include "IcmpEcho.h"
#include "NameCache.h"
#include "Platform.h"

bool ResolveHostName(const QString& name, uint32_t& address) {
    const QByteArray host = name.toLocal8Bit();
    if (host.isEmpty() || host.contains('\0')) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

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

    IcmpEcho* icmp = Platform::Current().icmp;
    if (icmp == nullptr) {
        return -1;
    }
    IcmpEcho::Request request;
    request.destination = address;
    request.timeoutMs = timeoutMs;
    request.replyBufferSize = 36;
    IcmpEcho::Reply reply;
    if (icmp->Send(request, reply) < 1 || reply.status != IcmpEcho::kSuccess) {
        return -1;
    }
    return int(reply.roundTripMs);
}
