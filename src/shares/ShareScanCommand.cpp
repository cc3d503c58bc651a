#include "ShareScanCommand.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <algorithm>
#include <optional>
#include <vector>

#include "AdapterList.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "InterruptGuard.h"
#include "NetbiosProbe.h"
#include "ScanAdapter.h"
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

// Runs the probe over `request` until it ends or Ctrl-C stops it. False when it could
// not start.
bool RunScanToEnd(ScanProbe& probe, const ScanProbe::Request& request, std::vector<ServerScanRow>& rows,
                  QTextStream& err) {
    QEventLoop loop;
    const bool progressShown = isatty(STDERR_FILENO) == 1;
    QObject::connect(&probe, &ScanProbe::Found, &loop, [&](const ScanFinding& finding) {
        if (const std::optional<ServerScanRow> row = ServerScanEngine::RowOf(finding)) {
            rows.push_back(*row);
        }
        if (progressShown) {
            err << "\rshare scan: " << probe.Progress() << "%" << Qt::flush;
        }
    });
    QObject::connect(&probe, &ScanProbe::Finished, &loop, &QEventLoop::quit);
    InterruptGuard guard;
    QSocketNotifier interrupt(guard.Event().Fd(), QSocketNotifier::Read);
    QObject::connect(&interrupt, &QSocketNotifier::activated, &loop, [&] {
        guard.Event().Reset();
        loop.quit();
    });
    if (!probe.Begin(request)) {
        return false;
    }
    loop.exec();
    probe.End();
    if (progressShown) {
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
    if (words.size() != 3 || words[0] != "scan") {
        return command.UsageError(err, "give FIRST and LAST");
    }
    ScanProbe::Request request;
    request.timeoutSeconds = kScanDefaultTimeoutSeconds;
    if (command.IsSet("w")) {
        const std::optional<qint64> seconds =
            command.Number("w", ServerScanSettings::kMinTimeout, ServerScanSettings::kMaxTimeout);
        if (!seconds) {
            return command.UsageError(err, "-w needs a number of seconds (0 to 3000)");
        }
        request.timeoutSeconds = int(*seconds);
    }
    // The walk starts at the own address when the range holds it, as in the dialog.
    AdapterList adapters;
    Error error;
    adapters.Refresh(error);
    if (const AdapterInfo* adapter = ScanAdapter::Default(adapters)) {
        request.range = ScanAdapter::Of(*adapter).range;
    }
    if (!request.range.SetFromTexts(words[1], words[2])) {
        return command.UsageError(err, ServerScanEngine::kInvalidAddress);
    }

    NetbiosProbe probe;
    std::vector<ServerScanRow> rows;
    if (!RunScanToEnd(probe, request, rows, err)) {
        err << "corvinet share: the scan could not start\n";
        return kExitFailed;
    }
    std::sort(rows.begin(), rows.end(),
              [](const ServerScanRow& a, const ServerScanRow& b) { return ntohl(a.address) < ntohl(b.address); });
    if (command.IsSet("json")) {
        out << ServerScanEngine::Json(rows);
    } else {
        out << ServerScanEngine::Lines(rows);
    }
    out.flush();

    ServerGroupCache cache;
    cache.Load();
    if (ServerScanEngine::Apply(cache, rows, false).save) {
        if (const Error saved = cache.Save()) {
            err << "corvinet share: " << cache.Path() << ": " << saved.Text() << "\n";
            return kExitFailed;
        }
    }
    return rows.empty() ? kExitFailed : kExitOk;
}
