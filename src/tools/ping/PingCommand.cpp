#include "PingCommand.h"

#include <signal.h>

#include <poll.h>

#include <atomic>

#include "ExitCode.h"
#include "PingEngine.h"
#include "PingTarget.h"
#include "Platform.h"

namespace {

const char kUsage[] =
    "usage: corvinet ping HOST [-n COUNT | -t] [-l SIZE] [-w SECONDS] [--no-resolve]\n"
    "\n"
    "Sends ICMP echo requests to HOST (a host name or dotted IPv4 address), one every\n"
    "100 ms after the previous answer, and prints each answer as the Ping page does.\n"
    "First, unless --no-resolve is given, HOST is probed once and, when it answers,\n"
    "its name, MAC address and NIC vendor are printed (Name:, MAC:, Vendor:).\n"
    "At the end: Tx: N Rx: N Lost: N Min: N Max: N Avg: N (milliseconds).\n"
    "\n"
    "  -n COUNT    send COUNT requests (default 4)\n"
    "  -t          send until interrupted (Ctrl-C)\n"
    "  -l SIZE     data bytes per request: 32, 64, 128, 256, 512 or 1024 (default 32)\n"
    "  -w SECONDS  time to wait for each answer (default 1)\n"
    "  --no-resolve  skip the probe and the name, MAC and vendor look-ups\n"
    "\n"
    "exit status: 0 an echo reply came, 1 none came or HOST could not be resolved,\n"
    "2 usage error.\n";

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
    interrupted = true;
}

// Ctrl-C ends the run with its statistics instead of the process, while it lasts.
class InterruptGuard {
  public:
    InterruptGuard() {
        interrupted = false;
        struct sigaction a {};
        a.sa_handler = OnInterrupt;
        sigemptyset(&a.sa_mask);
        sigaction(SIGINT, &a, &saved_);
    }
    ~InterruptGuard() { sigaction(SIGINT, &saved_, nullptr); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    struct sigaction saved_ {};
};

bool ReadNumber(const QStringList& args, qsizetype& i, uint32_t& value) {
    if (i + 1 >= args.size()) {
        return false;
    }
    bool ok = false;
    value = args[++i].toUInt(&ok, 10);
    return ok;
}

int UsageError(QTextStream& err, const QString& what) {
    err << "corvinet ping: " << what << "\n" << kUsage;
    return kExitUsage;
}

// The page's lines end in "\r\n"; a terminal wants "\n".
void PrintLine(QTextStream& out, QLatin1String line) {
    if (line.endsWith(QLatin1String("\r\n"))) {
        line.chop(2);
    }
    out << line << '\n';
}

}  // namespace

int RunPingCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString host;
    PingEngine::Options options;
    bool resolve = true;
    bool countGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kUsage;
            return kExitOk;
        }
        if (a == "-n") {
            if (!ReadNumber(args, i, options.count) || options.count == 0) {
                return UsageError(err, "-n needs a count of at least 1");
            }
            countGiven = true;
        } else if (a == "-t") {
            options.loop = true;
        } else if (a == "-l") {
            uint32_t size = 0;
            if (!ReadNumber(args, i, size)) {
                return UsageError(err, "-l needs a size");
            }
            options.sizeIndex = -1;
            for (int k = 0; k < PingEngine::kSizeCount; ++k) {
                if (uint32_t(PingEngine::SizeOf(k)) == size) {
                    options.sizeIndex = k;
                }
            }
            if (options.sizeIndex < 0) {
                return UsageError(err, "-l SIZE is one of 32, 64, 128, 256, 512, 1024");
            }
        } else if (a == "-w") {
            if (!ReadNumber(args, i, options.timeoutSeconds) || options.timeoutSeconds > 3600) {
                return UsageError(err, "-w needs a number of seconds (0 to 3600)");
            }
        } else if (a == "--no-resolve") {
            resolve = false;
        } else if (a.startsWith('-') || !host.isEmpty()) {
            return UsageError(err, "unexpected '" + a + "'");
        } else {
            host = a;
        }
    }
    if (host.isEmpty()) {
        return UsageError(err, "which host?");
    }
    if (countGiven && options.loop) {
        return UsageError(err, "-n and -t exclude each other");
    }

    const PingTarget target = PingTarget::Resolve(host, resolve);
    if (target.outcome == PingTarget::Outcome::CannotResolve) {
        err << "corvinet ping: Can not resolve the name to IP Address.\n";
        return kExitFailed;
    }
    if (resolve) {
        out << "Name: " << target.nameText << "\nMAC: " << target.macText << "\nVendor: " << target.vendorText << "\n";
        out.flush();
    }

    InterruptGuard guard;
    PingEngine engine;
    engine.Begin(options, target.address);
    while (!interrupted) {
        // The tick: 100 ms after the previous echo ended, or after the start. Ctrl-C cuts
        // the sleep short (the handler is installed without SA_RESTART).
        poll(nullptr, 0, 100);
        if (interrupted || engine.TimerTick() == PingEngine::Tick::Stopped) {
            break;
        }
        if (!engine.EchoOnce()) {
            err << "corvinet ping: " << engine.IcmpError() << "\n";
            return kExitFailed;
        }
        PrintLine(out, engine.LastLines());
        out.flush();
    }
    out << engine.StatisticsLine() << "\n";
    return engine.rx > 0 ? kExitOk : kExitFailed;
}
