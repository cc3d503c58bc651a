/*
 * Runs the trace command. It checks the options, resolves HOST on this thread, then starts a
 * TraceRunner and runs a local event loop until the runner finishes or Ctrl-C stops it. Each
 * Progress report retries printReady, which prints hop rows in order, each once every requested
 * annotation is handed over or its worker has ended. After the loop, every traced hop is printed
 * as it stands. The collected rows then feed the JSON array and the HTML report. The exit status
 * says whether the last traced hop was the destination with its third probe answered.
 */
#include "TraceCommand.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>
#include <algorithm>
#include <optional>

#include "AddressText.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "InterruptGuard.h"
#include "Report.h"
#include "TerminalText.h"
#include "TraceRouteSettings.h"
#include "TraceRunner.h"
#include "TraceText.h"

namespace {

const char kAbout[] =
    "Traces the route to HOST (a host name or dotted IPv4 address) with ICMP echo\n"
    "requests of growing time-to-live, three per hop, as the Trace Route page does, and\n"
    "prints one tab-separated row per hop once its look-ups are in:\n"
    "Hop, RTT1, RTT2, RTT3, IP, Host Name, Whois, Location.\n"
    "Ctrl-C stops the trace and prints what was found. The whois and location servers\n"
    "are the settings Options/TRWhoisServer and Options/TRLocationServer.";

const char kExitStatus[] = "exit status: 0 HOST answered, 1 it did not or could not be resolved, 2 usage error.";

// "-h" is the help of every command, but a trace takes "-h MAXHOPS" as other trace tools
// do: followed by a number it means the hop limit.
QStringList SpellMaxHops(QStringList args) {
    // The rewrite happens only when the next argument parses as an integer. So "-h 20" becomes
    // "--max-hops 20", while a final "-h" or "-h x" stays help. The bound i + 1 < size keeps
    // args[i + 1] in range.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        bool number = false;
        args[i + 1].toInt(&number);
        if (args[i] == "-h" && number) {
            args[i] = "--max-hops";
        }
    }
    return args;
}

// The printed line of a hop, with its end: its row (TraceText::HopRow) with the probe
// times in columns of their own, written straight into one text. The host name, whois and
// location come from servers on the way and go in printable.
QString PrintedLine(int index, const TraceHop& hop, bool withName) {
    QString line = QString::number(index + 1);
    // Room for the three server texts plus 64 characters for the number, times and address
    // columns.
    line.reserve(64 + hop.hostName.size() + hop.whois.size() + hop.location.size());
    line += '\t';
    line += TraceText::RttText(hop, '\t');
    line += '\t';
    line += TraceText::IpText(hop);
    line += '\t';
    // Without names the column stays empty but its tab still follows, so every line keeps the same
    // eight columns.
    if (withName) {
        line += TerminalText::Printable(TraceText::HostNameText(hop));
    }
    line += '\t';
    line += TerminalText::Printable(hop.whois);
    line += '\t';
    line += TerminalText::Printable(hop.location);
    line += '\n';
    return line;
}

// The hop as far as its workers have handed it over: a field whose worker has not let it
// go yet (one abandoned by Ctrl-C may still write it) shows empty.
TraceHop HandedOver(const TraceEngine& e, int index) {
    // Address, times and statuses are copied unconditionally. Callers only pass an index below
    // hopsTraced, which the trace worker advances after writing them. Each text field, in
    // contrast, is guarded by its own worker's count.
    const TraceHop& hop = e.Hop(index);
    TraceHop seen;
    seen.address = hop.address;
    std::copy(std::begin(hop.rtt), std::end(hop.rtt), seen.rtt);
    std::copy(std::begin(hop.status), std::end(hop.status), seen.status);
    if (index < e.namesResolved.load()) {
        seen.hostName = hop.hostName;
    }
    if (index < e.whoisHandled.load()) {
        seen.whois = hop.whois;
    }
    if (index < e.locationsHandled.load()) {
        seen.location = hop.location;
    }
    return seen;
}

bool WriteReport(const QString& file, const QList<QStringList>& rows) {
    QString html;
    ReportBegin(html, TraceText::kReportTitle);
    TraceText::ReportBody(html, rows);
    ReportEnd(html);
    QSaveFile f(file);
    // QSaveFile replaces FILE only on a successful commit, so a failed write leaves an earlier
    // file as it was.
    return f.open(QIODevice::WriteOnly) && f.write(html.toUtf8()) >= 0 && f.commit();
}

}  // namespace

int RunTraceCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("trace",
                           {"corvinet trace HOST [-h MAXHOPS] [-w SECONDS] [--no-names] [--whois] [--location] "
                            "[--report FILE] [--json]"},
                           kAbout, kExitStatus);
    command.Add({"max-hops", "-h MAXHOPS: probe at most MAXHOPS hops, 0 to 100 (default 30)", "MAXHOPS"});
    command.Add({"w", "time to wait for each probe's answer, 1 to 30 (default 4)", "SECONDS"});
    command.Add({"no-names", "no reverse look-ups (and so no whois)"});
    command.Add({"whois", "the whois registrant of each hop's domain"});
    command.Add({"location", "the location of each hop"});
    command.Add({"report", "also write the HTML report to FILE", "FILE"});
    command.Add({"json", "print one JSON array at the end instead of the rows"});
    // A value from Parse means the command ends here, with that value as its exit code.
    if (const std::optional<int> done = command.Parse(SpellMaxHops(args), out, err)) {
        return *done;
    }
    TraceEngine::Options options;
    if (command.IsSet("max-hops")) {
        // A value that is not a whole number from 0 to kMaxHop gives nothing. Zero hops makes the
        // trace worker send no probe at all.
        const std::optional<qint64> hops = command.Number("max-hops", 0, TraceEngine::kMaxHop);
        if (!hops) {
            return command.UsageError(err, "-h needs a number of hops from 0 to 100");
        }
        options.maxHop = int(*hops);
    }
    if (command.IsSet("w")) {
        const std::optional<qint64> seconds =
            command.Number("w", TraceRouteSettings::kMinTimeout, TraceRouteSettings::kMaxTimeout);
        if (!seconds) {
            return command.UsageError(err, "-w needs a number of seconds from 1 to 30");
        }
        options.timeoutSeconds = uint32_t(*seconds);
    }
    options.hostName = !command.IsSet("no-names");
    options.whois = command.IsSet("whois");
    options.location = command.IsSet("location");
    // Whois asks for the domain of each hop's resolved name, so without reverse look-ups it would
    // have nothing to ask.
    if (options.whois && !options.hostName) {
        return command.UsageError(err, "--whois needs the host names");
    }
    const QStringList hosts = command.Positional();
    if (hosts.size() != 1) {
        return command.UsageError(err, hosts.isEmpty() ? QString("which host?") : "unexpected '" + hosts[1] + "'");
    }
    const QString& host = hosts[0];
    options.destination = ParseAddress(host);
    // ParseAddress gives 0xFFFFFFFF for text it cannot read as an address, and only then is HOST
    // resolved as a name. A failed resolve exits with 1 before any thread starts.
    if (options.destination == 0xFFFFFFFF && !ResolveHostName(host, options.destination)) {
        err << "corvinet trace: " << TraceText::kBadAddress << "\n";
        return kExitFailed;
    }

    InterruptGuard guard;
    WakeEvent& interrupt = guard.Event();

    TraceRunner runner;
    QEventLoop loop;
    QSocketNotifier notifier(interrupt.Fd(), QSocketNotifier::Read);
    // Fires when the interrupt guard's event becomes readable. The notifier is disabled first so
    // the handler runs once, then the runner is stopped and the loop left.
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        notifier.setEnabled(false);
        runner.Stop();
        loop.quit();
    });
    // Finished comes once every started worker has posted its end, which ends the loop without
    // Ctrl-C.
    QObject::connect(&runner, &TraceRunner::Finished, &loop, &QEventLoop::quit);

    const bool json = command.IsSet("json");
    // Rows are kept only when something reads them after the loop: the JSON output or the report.
    const bool keepRows = json || command.IsSet("report");
    QList<QStringList> rows;  // as the page's list holds them, for the report and --json
    int printed = 0;
    // A hop's row goes out once each annotation of it is in (or its worker has ended).
    auto printReady = [&](bool all) {
        const TraceEngine* e = runner.Engine();
        while (printed < e->hopsTraced.load()) {
            // Hops go out strictly in order, so a hop that is not ready holds back every later
            // one. Whois is awaited only when names are on too, as the runner starts no whois
            // worker without names. An ended worker releases every remaining hop with its field
            // empty. The all flag, used after the loop, prints whatever was traced.
            const bool ready =
                all ||
                ((!options.hostName || printed < e->namesResolved.load()) &&
                 (!(options.hostName && options.whois) || printed < e->whoisHandled.load() || e->whoisEnded.load()) &&
                 (!options.location || printed < e->locationsHandled.load() || e->locationEnded.load()));
            if (!ready) {
                return;
            }
            const TraceHop hop = HandedOver(*e, printed);
            if (keepRows) {
                rows.append(TraceText::HopRow(printed, hop, options.hostName));
            }
            if (!json) {
                out << PrintedLine(printed, hop, options.hostName);
                out.flush();
            }
            ++printed;
        }
    };
    bool started = false;
    bool refused = false;
    // Every report, whatever its code or hop, retries printing, since the report completing a hop
    // may come from any of the workers.
    QObject::connect(&runner, &TraceRunner::Progress, &loop, [&](int code, int) {
        if (code == TraceEngine::kTraceStarted) {
            started = true;
            // A timestamped frame row opens the report's rows. The JSON array later keeps only
            // rows of kColumns fields.
            rows.append(TraceText::FrameRow(1, QDateTime::currentDateTime()));
        } else if (code == TraceEngine::kIcmpRefused) {
            started = false;
            refused = true;
            // A refused ICMP socket takes back the start row appended above. Clearing started
            // keeps the end row from being added after the loop.
            rows.removeLast();  // the start row
        }
        printReady(false);
    });

    TraceRunner::Servers servers{TraceRouteSettings::TRWhoisServer.Get(), TraceRouteSettings::TRLocationServer.Get()};
    // This overload receives an already resolved destination, so the runner starts its workers
    // directly without a resolve step.
    if (!runner.Start(options, servers)) {
        err << "corvinet trace: cannot start the trace's threads\n";
        return kExitFailed;
    }
    loop.exec();
    // After a normal finish this only advances the runner's run, so late posts are dropped. After
    // Ctrl-C it is a second Stop, which cancels the same engine again.
    runner.Stop();  // after Ctrl-C, whatever still runs

    // Prints every traced hop not yet printed. HandedOver blanks each field whose worker has not
    // advanced past that hop.
    printReady(true);
    if (started) {
        // The end row is added here for every started trace, whichever way the loop ended, so the
        // report's frame is always closed.
        rows.append(TraceText::FrameRow(1, QDateTime::currentDateTime()));  // the end row
    }
    if (refused) {
        err << "corvinet trace: cannot send ICMP echo requests: it needs root, the CAP_NET_RAW capability or a "
               "group in net.ipv4.ping_group_range.\n";
        return kExitFailed;
    }
    if (json) {
        QJsonArray array;
        for (const QStringList& row : rows) {
            if (row.size() != TraceText::kColumns) {
                continue;
            }
            // row[1] holds the probe times and is split at spaces into the rtt array.
            array.append(QJsonObject{{"hop", row[0].toInt()},
                                     {"rtt", QJsonArray::fromStringList(row[1].split(' '))},
                                     {"ip", row[2]},
                                     {"hostName", row[3]},
                                     {"whois", row[4]},
                                     {"location", row[5]}});
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    }
    // A report that cannot be written is reported on stderr but leaves the exit status unchanged.
    if (command.IsSet("report") && !WriteReport(command.Value("report"), rows)) {
        err << "corvinet trace: cannot write " << command.Value("report") << "\n";
    }
    const TraceEngine* e = runner.Engine();
    const int traced = e->hopsTraced.load();
    // Both checks must hold: the last traced hop is the destination, and its third probe was
    // answered. For example, a Ctrl-C at hop 5 of a 12-hop route exits with 1.
    const bool reached = traced > 0 && e->Hop(traced - 1).address == options.destination &&
                         TraceText::Answered(e->Hop(traced - 1).status[2]);
    return reached ? kExitOk : kExitFailed;
}
