#pragma once

#include <QString>

// How automatic mode tells whether a file server is there. One attempt at a time, from the
// connection watcher's thread.
class ServerProbe {
  public:
    enum class Outcome {
        Answered,    // the server took a connection
        NoAnswer,    // refused, unreachable or silent until the time-out
        Unresolved,  // the name has no address
        Stopped,     // `stopFd` became readable first
    };

    virtual ~ServerProbe() = default;

    // One attempt on `host` (a name or a dotted address) of at most `timeoutMs`, cut short
    // when `stopFd` becomes readable (it is only polled, never read).
    virtual Outcome Probe(const QString& host, int timeoutMs, int stopFd) = 0;
    // Forgets the addresses of names resolved so far, so a server that moved is found.
    virtual void ForgetNames() {}
};
