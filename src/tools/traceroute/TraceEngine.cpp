/*
 * Builds the ICMP echo request for each probe of a hop and records a hop's three probes into the
 * hop table.
 */
#include "TraceEngine.h"

TraceEngine::TraceEngine(const Options& options) : options_(options) {}

IcmpEcho::Request TraceEngine::ProbeRequest(uint8_t ttl, int cancelFd) const {
    IcmpEcho::Request r;
    r.destination = options_.destination;
    r.payload.assign(kPayloadSize, 0);
    r.ttl = ttl;
    r.tos = 0;
    r.timeoutMs = options_.timeoutSeconds * 1000;
    r.replyBufferSize = 100;
    r.cancelFd = cancelFd;
    return r;
}

bool TraceEngine::MeasureHop(IcmpEcho& icmp, uint8_t ttl, int cancelFd) {
    // Index ttl - 1: ttl 1 fills hop 0.
    TraceHop& hop = Hop(ttl - 1);
    const IcmpEcho::Request request = ProbeRequest(ttl, cancelFd);
    for (int k = 0; k < TraceHop::kProbes && !cancelled.load(); ++k) {
        IcmpEcho::Reply reply;
        icmp.Send(request, reply);  // the reply tells, whatever the count
        if (reply.socketRefused) {
            return true;
        }
        hop.status[k] = reply.status;
        hop.rtt[k] = reply.roundTripMs;
        if (reply.source != 0 && reply.source != 0xFFFFFFFF) {
            hop.address = reply.source;
        }
        lastSource_ = reply.source;
    }
    return false;
}
