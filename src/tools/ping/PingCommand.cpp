/*
 * Runs the ping command without a window: it parses and checks the options, resolves HOST once
 * through PingTarget, then drives a PingEngine with its own tick loop instead of the page's timer
 * and worker thread. Each pass waits on the guard's event, asks the engine whether to send, sends
 * the engine's one request through the platform's IcmpEcho and hands the answer back to ApplyEcho
 * before printing the line it produced. The same event is both the tick wait and the echo's cancel
 * descriptor, so whatever sets it ends either wait. The statistics line and the exit code come
 * from the engine once the loop ends.
 */
#include "PingCommand.h"

#include <chrono>
#include <climits>
#include <optional>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "InterruptGuard.h"
#include "PingEngine.h"
#include "PingTarget.h"
#include "PingText.h"
#include "Platform.h"
#include "TerminalText.h"

namespace {

const char kAbout[] =
    "Sends ICMP echo requests to HOST (a host name or dotted IPv4 address), one every\n"
    "100 ms after the previous answer, and prints each answer as the Ping page does.\n"
    "First, unless --no-resolve is given, HOST is probed once and, when it answers,\n"
    "its name, MAC address and NIC vendor are printed (Name:, MAC:, Vendor:).\n"
    "At the end: Tx: N Rx: N Lost: N Min: N Max: N Avg: N (milliseconds).";

const char kExitStatus[] =
    "exit status: 0 an echo reply came, 1 none came or HOST could not be resolved,\n"
    "2 usage error.";

void AddPingOptions(CommandOptions& o) {
    o.Add({"n", "send COUNT requests (default 4)", "COUNT"});
    o.Add({"t", "send until interrupted (Ctrl-C)"});
    o.Add({"l", "data bytes per request: 32, 64, 128, 256, 512 or 1024 (default 32)", "SIZE"});
    o.Add({"w", "time to wait for each answer (default 1)", "SECONDS"});
    o.Add({"no-resolve", "skip the probe and the name, MAC and vendor look-ups"});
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
    CommandOptions command("ping", {"corvinet ping HOST [-n COUNT | -t] [-l SIZE] [-w SECONDS] [--no-resolve]"}, kAbout,
                           kExitStatus);
    AddPingOptions(command);
    // A set optional means Parse has already settled the exit code itself, so it is returned
    // unchanged and nothing is sent.
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    PingEngine::Options options;
    if (command.IsSet("n")) {
        // Without -n, the default count of 4 in Options stays.
        const std::optional<qint64> count = command.Number("n", 1, UINT32_MAX);
        if (!count) {
            return command.UsageError(err, "-n needs a count of at least 1");
        }
        options.count = uint32_t(*count);
    }
    options.loop = command.IsSet("t");
    if (command.IsSet("l")) {
        // A failed Number is not reported here: an empty optional equals no SizeOf value, so
        // sizeIndex stays -1 and the size message follows. For example, -l 128 matches k = 2,
        // while -l 100 matches nothing.
        const std::optional<qint64> size = command.Number("l", 0, INT_MAX);
        options.sizeIndex = -1;
        for (int k = 0; k < PingEngine::kSizeCount; ++k) {
            if (size == PingEngine::SizeOf(k)) {
                options.sizeIndex = k;
            }
        }
        if (options.sizeIndex < 0) {
            return command.UsageError(err, "-l SIZE is one of 32, 64, 128, 256, 512, 1024");
        }
    }
    if (command.IsSet("w")) {
        const std::optional<qint64> seconds = command.Number("w", 0, 3600);
        if (!seconds) {
            return command.UsageError(err, "-w needs a number of seconds (0 to 3600)");
        }
        // RequestFor multiplies by 1000, so -w 0 gives a 0 ms time-out and -w 3600 gives 3600000
        // ms.
        options.timeoutSeconds = uint32_t(*seconds);
    }
    const bool resolve = !command.IsSet("no-resolve");
    const QStringList hosts = command.Positional();
    if (hosts.isEmpty()) {
        return command.UsageError(err, "which host?");
    }
    if (hosts.size() > 1) {
        return command.UsageError(err, "unexpected '" + hosts[1] + "'");
    }
    const QString& host = hosts[0];
    // This clash is checked after HOST, so a missing host is reported first.
    if (command.IsSet("n") && options.loop) {
        return command.UsageError(err, "-n and -t exclude each other");
    }

    const PingTarget target = PingTarget::Resolve(host, resolve);
    if (target.outcome == PingTarget::Outcome::CannotResolve) {
        err << "corvinet ping: " << PingText::kCannotResolve << "\n";
        return kExitFailed;
    }
    // Only the name goes through TerminalText::Printable. The flush shows the results before the
    // first echo blocks.
    if (resolve) {
        out << "Name: " << TerminalText::Printable(target.nameText) << "\nMAC: " << target.macText
            << "\nVendor: " << target.vendorText << "\n";
        out.flush();
    }

    InterruptGuard guard;
    PingEngine engine;
    // Begin builds the request, so it must run before EchoRequest; the copy taken here then gets
    // the guard's descriptor.
    engine.Begin(options, target.address);
    IcmpEcho::Request request = engine.EchoRequest();
    request.cancelFd = guard.Event().Fd();
    IcmpEcho& icmp = Platform::Icmp();
    while (!InterruptGuard::Interrupted()) {
        // The tick: 100 ms after the previous echo ended, or after the start.
        guard.Event().Wait(std::chrono::milliseconds(100));
        // In Count mode, -n 4 gets Echo on four ticks and Stopped on the fifth.
        if (InterruptGuard::Interrupted() || engine.TimerTick() == PingEngine::Tick::Stopped) {
            break;
        }
        IcmpEcho::Reply reply;
        const int replies = icmp.Send(request, reply);
        if (InterruptGuard::Interrupted()) {
            break;  // a cut-short wait is no answer
        }
        // False only when the socket itself was refused with EPERM or EACCES; a timed-out echo
        // still returns true and counts as lost.
        if (!engine.ApplyEcho(replies, reply)) {
            err << "corvinet ping: " << PingText::kIcmpRefused << "\n";
            return kExitFailed;
        }
        PrintLine(out, engine.LastLines());
        out.flush();
    }
    // The shown labels, not the raw counters, so the line matches the page, and Min: keeps its
    // value after a reply under a millisecond.
    out << PingText::StatisticsLine(engine.shown) << "\n";
    // Exit 0 needs at least one reply with success status since the last counter reset.
    return engine.rx > 0 ? kExitOk : kExitFailed;
}
