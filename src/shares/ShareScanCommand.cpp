/*
 * Implements the command-line `share scan`: it checks the arguments, sweeps an IPv4 address range
 * with NetBIOS node-status queries, and prints the computers that answered as tab-separated lines
 * or as JSON. It then merges them into the server-group cache and saves that cache when Apply
 * reports a change. Ctrl-C stops the sweep early through InterruptGuard's event, and whatever was
 * found by then is printed and stored the same way. The exit status tells whether anything was
 * found and stored.
 */
#include "ShareScanCommand.h"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

#include "AddressSweep.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "InterruptGuard.h"
#include "IpRange.h"
#include "NodeStatusSweep.h"
#include "ServerGroupCache.h"
#include "ServerScanEngine.h"

namespace {

const char kScanAbout[] =
    "Asks every address from FIRST to LAST (dotted IPv4 addresses) for its NetBIOS\n"
    "name, as Scan File Server does, and prints one line per computer that answers, the\n"
    "columns separated by tabs: Name, Group, IP Address. Every computer found goes into\n"
    "Server.txt in the program folder with its workgroup, as OK in the dialog with all\n"
    "rows selected does. Ctrl-C stops the scan; what was found is printed and stored.";

const char kScanExitStatus[] =
    "exit status: 0 a server was found, 1 none was found or Server.txt could not be\n"
    "saved, 2 usage error.";

constexpr int kScanDefaultTimeoutSeconds = 15;

// Sweeps `range` with a wait of `timeoutSeconds` for each address until it ends or Ctrl-C
// stops it. False when it could not start.
bool RunScanToEnd(const IpRange& range, int timeoutSeconds, std::vector<ServerScanRow>& rows, QTextStream& err) {
    // Progress lines with carriage returns are written only when stderr is a terminal, so
    // redirected error output stays free of them.
    const bool progressShown = isatty(STDERR_FILENO) == 1;
    InterruptGuard guard;
    NodeStatusSweep::Request request;
    request.first = range.First();
    request.last = range.Last();
    request.wait = std::chrono::seconds(timeoutSeconds);
    // The sweep watches this descriptor, which the guard's event signals on Ctrl-C, and ends early
    // when it fires.
    request.stopFd = guard.Event().Fd();
    request.onAnswer = [&](const NodeStatusHost&, uint64_t queried) {
        if (progressShown) {
            err << "\rshare scan: " << AddressSweep::Percent(queried, range.Count()) << "%" << Qt::flush;
        }
    };
    const NodeStatusSweep::Result result = NodeStatusSweep::Run(request);
    guard.Event().Reset();
    // Only a sweep that could not start counts as failure; an interrupted one still returns the
    // hosts found so far.
    if (result.end == NodeStatusSweep::End::Failed) {
        return false;
    }
    for (const NodeStatusHost& host : result.hosts) {
        // RowOf may turn a finding down; such hosts are neither printed nor stored.
        if (const std::optional<ServerScanRow> row =
                ServerScanEngine::RowOf(ScanFinding{host.address, host.computerName, host.group, {}})) {
            rows.push_back(*row);
        }
    }
    if (progressShown) {
        // Ends the progress line so that later error output starts on a fresh line.
        err << "\r\n" << Qt::flush;
    }
    return true;
}

}  // namespace

int RunShareScanCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("share", {"corvinet share scan FIRST LAST [-w SECONDS] [--json]"}, kScanAbout,
                           kScanExitStatus);
    command.Add({"w", "how long each address is waited for (0 to 3000, default 15)", "SECONDS"});
    command.Add({"json", "print the servers as a JSON array"});
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    const QStringList words = command.Positional();
    // The positional words must be exactly "scan", FIRST and LAST; anything else is a usage error.
    if (words.size() != 3 || words[0] != "scan") {
        return command.UsageError(err, "give FIRST and LAST");
    }
    int timeoutSeconds = kScanDefaultTimeoutSeconds;
    if (command.IsSet("w")) {
        // The limits come from ServerScanSettings; a value outside them, or one that is not a
        // number, is a usage error.
        const std::optional<qint64> seconds =
            command.Number("w", ServerScanSettings::kMinTimeout, ServerScanSettings::kMaxTimeout);
        if (!seconds) {
            return command.UsageError(err, "-w needs a number of seconds (0 to 3000)");
        }
        timeoutSeconds = int(*seconds);
    }
    IpRange range;
    if (!range.SetFromTexts(words[1], words[2])) {
        return command.UsageError(err, ServerScanEngine::kInvalidAddress);
    }

    std::vector<ServerScanRow> rows;
    if (!RunScanToEnd(range, timeoutSeconds, rows, err)) {
        err << "corvinet share: the scan could not start\n";
        return kExitFailed;
    }
    if (command.IsSet("json")) {
        out << ServerScanEngine::Json(rows);
    } else {
        out << ServerScanEngine::Lines(rows);
    }
    // Flushed before the cache is touched, so the results are shown even when saving "Server.txt"
    // fails.
    out.flush();

    ServerGroupCache cache;
    cache.Load();
    if (ServerScanEngine::Apply(cache, rows, false).save) {
        if (const Error saved = cache.Save()) {
            err << "corvinet share: " << cache.Path() << ": " << saved.Text() << "\n";
            return kExitFailed;
        }
    }
    // Exit status 0 needs at least one row; an empty scan and a failed save both give kExitFailed.
    return rows.empty() ? kExitFailed : kExitOk;
}
