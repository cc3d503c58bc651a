#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Error.h"

// One ICMP echo request and its answer.
class IcmpEcho {
  public:
    // Status codes of an answer (the values the tools compare against).
    enum Status : uint32_t {
        kSuccess = 0,
        kBufferTooSmall = 11001,
        kDestNetUnreachable = 11002,
        kDestHostUnreachable = 11003,
        kDestProtUnreachable = 11004,
        kDestPortUnreachable = 11005,
        kNoResources = 11006,
        kPacketTooBig = 11009,
        kRequestTimedOut = 11010,
        kBadRequest = 11011,
        kBadRoute = 11012,
        kTtlExpiredTransit = 11013,
        kTtlExpiredReassembly = 11014,
        kParamProblem = 11015,
        kSourceQuench = 11016,
        kBadDestination = 11018,
        kGeneralFailure = 11050,
    };

    struct Request {
        uint32_t destination = 0;  // IPv4, network byte order
        std::vector<uint8_t> payload;
        uint8_t ttl = 128;
        uint8_t tos = 0;
        uint32_t timeoutMs = 1000;
        size_t replyBufferSize = 0;  // as the caller sized it; an answer that does not fit fails
        // A descriptor (an eventfd) that becomes readable when the caller gives up, e.g. on
        // Stop or Ctrl-C: the wait for the answer then ends at once. Send only polls it and
        // never reads it, so it stays readable for whoever set it. -1: none.
        int cancelFd = -1;
    };

    struct Reply {
        uint32_t source = 0;  // IPv4, network byte order; the answering host or router
        uint32_t status = kRequestTimedOut;
        uint32_t roundTripMs = 0;
        uint8_t ttl = 0;
        uint16_t dataSize = 0;
        Error systemError;  // with kGeneralFailure: the system error that kept the request from going out
        // The system refused the ICMP socket itself (systemError says why), so no request
        // of this process can go out; a request refused on its own way out (a firewall rule,
        // a prohibit route) leaves it false.
        bool socketRefused = false;
    };

    virtual ~IcmpEcho() = default;

    // Sends one request and waits at most its time-out. Returns the number of replies
    // (0 or 1): 1 for an echo reply (status kSuccess) and for an ICMP error that a router
    // or the target sent about this very request (its status, source and TTL); 0 when
    // nothing answered or the request could not be sent, and `reply.status` tells why.
    // An echo reply counts only from the destination itself, except that every host may
    // answer a request to a broadcast or multicast address (the first answer counts). A
    // cancelled wait (Request::cancelFd) returns 0 with kRequestTimedOut.
    virtual int Send(const Request& request, Reply& reply) = 0;
};
