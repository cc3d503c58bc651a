#include "ScanIpCommand.h"

#include <unistd.h>

#include <functional>
#include <optional>

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>

#include "AdapterFields.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "InterruptGuard.h"
#include "Platform.h"
#include "PortRangeList.h"
#include "Resolver.h"
#include "ScanAdapter.h"
#include "ScanIpEngine.h"
#include "ScanIpRunner.h"
#include "ScanIpSettings.h"
#include "ScanIpText.h"

namespace {

const char kAbout[] =
    "Finds the live hosts of the range FIRST to LAST (dotted IPv4 addresses), or of an\n"
    "adapter's subnet (the first adapter not named ppp* when neither is given), with the\n"
    "IP Scan page's probes and pacing: NetBIOS, ARP and reverse DNS, and TCP ports with\n"
    "--ports. Prints one line per host at the end, the columns separated by tabs:\n"
    "Name, IP Address, MAC Address, NIC Vendor, Group, Tcp Open. Ctrl-C stops the probes\n"
    "and prints what was found.";

const char kExitStatus[] = "exit status: 0 a host was found, 1 none was found, 2 usage error.";

// Runs the scan that `start` begins until it ends or Ctrl-C stops it, every finding
// merged into `engine`, the progress shown on a terminal. False when nothing started.
bool RunToEnd(ScanIpRunner& runner, ScanIpEngine& engine, QTextStream& err, const char* name,
              const std::function<bool()>& start) {
    QEventLoop loop;
    const bool progressShown = isatty(STDERR_FILENO) == 1;
    QObject::connect(&runner, &ScanIpRunner::Found, &runner, [&](const ScanFinding& f) { engine.Merge(f); });
    QObject::connect(&runner, &ScanIpRunner::OpenPort, &runner,
                     [&](uint32_t address, uint16_t port) { engine.AddOpenPort(address, port); });
    QObject::connect(&runner, &ScanIpRunner::ProgressChanged, &runner, [&](int percent) {
        if (progressShown) {
            err << "\r" << name << ": " << percent << "%" << Qt::flush;
        }
    });
    QObject::connect(&runner, &ScanIpRunner::Stopped, &loop, &QEventLoop::quit);

    InterruptGuard guard;
    QSocketNotifier interrupt(guard.Event().Fd(), QSocketNotifier::Read);
    QObject::connect(&interrupt, &QSocketNotifier::activated, &runner, [&] {
        guard.Event().Reset();
        runner.StopScan();
    });
    if (!start()) {
        return false;
    }
    loop.exec();
    if (progressShown) {
        err << "\n" << Qt::flush;
    }
    return true;
}

std::vector<const ScanHost*> Rows(const ScanIpEngine& engine) {
    std::vector<const ScanHost*> rows;
    for (const ScanHost& host : engine.Hosts()) {
        rows.push_back(&host);
    }
    return rows;
}

// Reads -w, the option both commands share, into `timeoutSeconds`. The usage error's exit
// status when it is not a number of seconds the page accepts; nothing when it is fine.
std::optional<int> TimeoutOption(const CommandOptions& command, QTextStream& err, int& timeoutSeconds) {
    if (command.IsSet("w")) {
        const std::optional<qint64> seconds =
            command.Number("w", ScanIpSettings::kMinTimeout, ScanIpSettings::kMaxTimeout);
        if (!seconds) {
            return command.UsageError(err, "-w needs a number of seconds (1 to 300)");
        }
        timeoutSeconds = int(*seconds);
    }
    return std::nullopt;
}

}  // namespace

int RunScanCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("scan",
                           {"corvinet scan [FIRST LAST | --adapter NAME] [--no-netbios] [--no-arp] [--no-dns] "
                            "[--ports RANGE] [-w SECONDS] [--json] [--report FILE]"},
                           kAbout, kExitStatus);
    command.Add({"adapter", "scan the subnet of adapter NAME", "NAME"});
    command.Add({"no-netbios", "skip the NetBIOS probe"});
    command.Add({"no-arp", "skip the ARP probe"});
    command.Add({"no-dns", "skip the reverse DNS probe"});
    command.Add({"ports", "also try these TCP ports (e.g. \"1-80, 81, 82-1024\")", "RANGE"});
    command.Add({"w", "timeout of the NetBIOS and TCP probes (1 to 300, default 10)", "SECONDS"});
    command.Add({"json", "print one JSON array at the end"});
    command.Add({"report", "also write the HTML report to FILE", "FILE"});
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    ScanIpRunner::Options options;
    options.ticked[size_t(ScanProbe::Kind::Netbios)] = !command.IsSet("no-netbios");
    options.ticked[size_t(ScanProbe::Kind::Arp)] = !command.IsSet("no-arp");
    options.ticked[size_t(ScanProbe::Kind::Dns)] = !command.IsSet("no-dns");
    options.ticked[size_t(ScanProbe::Kind::Tcp)] = command.IsSet("ports");
    options.portRange = command.Value("ports");
    if (const std::optional<int> failed = TimeoutOption(command, err, options.timeoutSeconds)) {
        return *failed;
    }
    if (std::none_of(options.ticked.begin(), options.ticked.end(), [](bool on) { return on; })) {
        return command.UsageError(err, ScanIpText::kNoOptions);
    }
    const QStringList positional = command.Positional();
    if (positional.size() != 0 && positional.size() != 2) {
        return command.UsageError(err, "give both FIRST and LAST, or neither");
    }
    if (positional.size() == 2 && command.IsSet("adapter")) {
        return command.UsageError(err, "FIRST LAST and --adapter exclude each other");
    }

    // The adapter gives the own address (ARP asks from it) and, without FIRST LAST, the range.
    AdapterList adapters;
    Error error;
    adapters.Refresh(error);
    const AdapterInfo* adapter = nullptr;
    if (command.IsSet("adapter")) {
        adapter = adapters.FindAdapterByName(command.Value("adapter"));
        if (adapter == nullptr) {
            return command.UsageError(err, "no adapter named '" + command.Value("adapter") + "'");
        }
    } else {
        adapter = ScanAdapter::Default(adapters);
    }
    ScanAdapter scan;
    if (adapter != nullptr) {
        scan = ScanAdapter::Of(*adapter);
    } else if (positional.isEmpty()) {
        err << "corvinet scan: " << ScanIpText::kNoAddress << "\n";
        return kExitFailed;
    }
    if (positional.size() == 2 && !scan.range.SetFromTexts(positional[0], positional[1])) {
        return command.UsageError(err, ScanIpText::kInvalidAddress);
    }

    ScanIpRunner runner;
    ScanIpEngine engine;
    if (!RunToEnd(runner, engine, err, "scan", [&] { return runner.StartScan(scan.range, scan.own, options); })) {
        err << "corvinet scan: none of the chosen probes is available\n";
        return kExitFailed;
    }

    const std::vector<const ScanHost*> rows = Rows(engine);
    if (command.IsSet("json")) {
        out << QJsonDocument(ScanIpText::JsonRows(rows)).toJson(QJsonDocument::Compact) << "\n";
    } else {
        for (const ScanHost* host : rows) {
            out << ScanIpText::CommandLine(*host) << "\n";
        }
    }
    if (command.IsSet("report")) {
        QString page;
        ScanIpText::BuildReport(page, rows, options.ticked[size_t(ScanProbe::Kind::Tcp)]);
        QFile file(command.Value("report"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(page.toUtf8()) < 0) {
            err << "corvinet scan: " << command.Value("report") << ": " << file.errorString() << "\n";
            return kExitFailed;
        }
    }
    return rows.empty() ? kExitFailed : kExitOk;
}

int RunPortScanCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("ports-scan", {"corvinet ports-scan HOST... [--ports RANGE] [-w SECONDS] [--json]"},
                           "Tries the TCP ports RANGE of each HOST (a name or a dotted IPv4 address) as the\n"
                           "IP Scan page's \"Scan Port\" does, and prints one line per host with open ports:\n"
                           "its address, a tab, then each open port with its service name.",
                           "exit status: 0 an open port was found, 1 none was found, 2 usage error.");
    command.Add({"ports", "the TCP ports to try (default \"1-80, 81, 82-1024\")", "RANGE"});
    command.Add({"w", "timeout of each attempt (1 to 300, default 10)", "SECONDS"});
    command.Add({"json", "print one JSON array at the end"});
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    ScanIpRunner::Options options;
    options.portRange = command.IsSet("ports") ? command.Value("ports") : QString(ScanIpSettings::kDefaultPortRange);
    if (const std::optional<int> failed = TimeoutOption(command, err, options.timeoutSeconds)) {
        return *failed;
    }
    if (command.Positional().isEmpty()) {
        return command.UsageError(err, "name at least one HOST");
    }
    if (!PortRangeList().Parse(options.portRange)) {
        return command.UsageError(err, "no TCP port in '" + options.portRange + "'");
    }
    std::vector<uint32_t> addresses;
    for (const QString& host : command.Positional()) {
        const std::optional<uint32_t> address = Platform::Names().AddressOf(host);
        if (!address) {
            err << "corvinet ports-scan: " << host << ": no IPv4 address\n";
            return kExitFailed;
        }
        addresses.push_back(*address);
    }

    ScanIpRunner runner;
    ScanIpEngine engine;
    RunToEnd(runner, engine, err, "ports-scan", [&] { return runner.StartPortScan(addresses, options); });
    const std::vector<const ScanHost*> rows = Rows(engine);
    if (command.IsSet("json")) {
        out << QJsonDocument(ScanIpText::JsonRows(rows)).toJson(QJsonDocument::Compact) << "\n";
    } else {
        for (const ScanHost* host : rows) {
            out << host->ip << "\t" << ScanIpText::PortListText(host->ports) << "\n";
        }
    }
    return rows.empty() ? kExitFailed : kExitOk;
}
