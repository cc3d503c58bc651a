/*
 * Implements `corvinet ipconfig`: it parses the options, refuses combinations, reads the adapters
 * once, and then takes exactly one branch. That branch is either release or renew of a named
 * adapter, the HTML report, or the adapter listing as text or JSON. A renew then polls the engine
 * once a second until the adapter has an address again or the renew wait runs out. Every system
 * failure leads to exit status 1 and a message on `err`.
 */
#include "IpConfigCommand.h"

#include <QDateTime>
#include <QThread>

#include "AdapterFields.h"
#include "CommandOptions.h"
#include "Error.h"
#include "ExitCode.h"
#include "IpConfigEngine.h"
#include "IpConfigText.h"
#include "SaveFile.h"

namespace {

const char kAbout[] =
    "Without an option, prints every network adapter as the IP Config page shows it:\n"
    "name and display name, MAC address, NIC vendor, IP addresses with their masks,\n"
    "gateways, DNS servers, DHCP server (or \"Not Enabled\"), WINS servers (or\n"
    "\"None\") and the lease times. --json prints the same as a JSON array.\n"
    "--release gives the DHCP lease of adapter NAME back; --renew releases it and\n"
    "asks for a new one, then waits up to 22 seconds for an address. Both run the\n"
    "system's DHCP client or network manager. --report writes the IP report (adapters,\n"
    "IP, TCP and UDP counters, routing table, ARP cache) as HTML to FILE.";

const char kExitStatus[] =
    "exit status: 0 done, 1 the adapters could not be read, the DHCP client failed,\n"
    "no address came back within the renew wait or the report could not be written,\n"
    "2 usage error.";

// Every failure of the system goes through here, worded alike.
int Failed(QTextStream& err, const QString& what, const Error& error) {
    err << "corvinet ipconfig: " << what << ": " << error.Text() << "\n";
    return kExitFailed;
}

// The page's renew wait: true as soon as the adapter has an address again, false after
// the last one-second tick without one.
bool WaitForAddress(IpConfigEngine& engine, const QString& name) {
    // Each pass rereads the adapters, so a failed read only costs that tick.
    for (int tick = 0;; ++tick) {
        QString address, mask;
        if (!engine.Refresh() && CurrentAddress(engine.Find(name), address, mask)) {
            return true;
        }
        // With N as kRenewWaitTicks, the loop checks N+2 times and sleeps N+1 seconds before
        // giving up.
        if (tick > IpConfigEngine::kRenewWaitTicks) {
            return false;
        }
        // Blocks the whole command; the console mode has no event loop to keep alive.
        QThread::sleep(1);
    }
}

int WriteReport(const IpConfigEngine& engine, const QString& path, QTextStream& err) {
    QString text;
    IpConfigText::Report(text, engine.ReportData(), QDateTime::currentDateTime());
    // The report is written as UTF-8.
    if (const Error error = SaveFile(path, text.toUtf8())) {
        err << "corvinet ipconfig: cannot write " << path << ": " << error.Text() << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int RunIpConfigCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("ipconfig",
                           {"corvinet ipconfig [--json]", "corvinet ipconfig --release NAME",
                            "corvinet ipconfig --renew NAME", "corvinet ipconfig --report FILE"},
                           kAbout, kExitStatus);
    command.Add({"json", "print the adapters as a JSON array"});
    command.Add({"release", "give the DHCP lease of adapter NAME back", "NAME"});
    command.Add({"renew", "release the lease of adapter NAME and ask for a new one", "NAME"});
    command.Add({"report", "write the IP report to FILE", "FILE"});
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    const bool json = command.IsSet("json");
    const bool release = command.IsSet("release");
    const bool renew = command.IsSet("renew");
    const bool report = command.IsSet("report");
    // Read from "renew" when that is set, else from "release". When neither is set, the value
    // stays unused.
    const QString name = command.Value(renew ? "renew" : "release");
    if (!command.Positional().isEmpty()) {
        return command.UsageError(err, "unexpected argument '" + command.Positional()[0] + "'");
    }
    // Each set option counts one, so `--json --report x` makes 2 and is refused.
    if (int(json) + int(release) + int(renew) + int(report) > 1) {
        return command.UsageError(err, "--json, --release, --renew and --report go alone");
    }
    // Catches an empty value given to --report, which Parse let through.
    if (report && command.Value("report").isEmpty()) {
        return command.UsageError(err, "--report needs a file name");
    }
    if ((release || renew) && name.isEmpty()) {
        return command.UsageError(err, QString(renew ? "--renew" : "--release") + " needs an adapter name");
    }

    IpConfigEngine engine;
    // Every branch needs the adapter list, so one read comes first.
    if (const Error e = engine.Refresh()) {
        return Failed(err, "cannot read the adapters", e);
    }
    if (release || renew) {
        // The name must match an adapter from that read; otherwise nothing is sent.
        const AdapterInfo* adapter = engine.Find(name);
        if (adapter == nullptr) {
            err << "corvinet ipconfig: no adapter named '" << name << "'\n";
            return kExitFailed;
        }
        if (const Error e = renew ? IpConfigEngine::Renew(*adapter) : IpConfigEngine::Release(*adapter)) {
            // The lease would go only with the whole adapter. The console makes no offer to
            // disconnect, so it reports this and exits with status 1.
            if (e.Is(IpHelper::kErrorWholeAdapter)) {
                err << "corvinet ipconfig: " << IpConfigText::OnlyByDisconnecting(name, renew)
                    << " Nothing was changed.\n";
                return kExitFailed;
            }
            return Failed(err, (renew ? "renew of " : "release of ") + name + " failed", e);
        }
        // Only a renew waits; a release is done once the client returns.
        if (renew && !WaitForAddress(engine, name)) {
            err << "corvinet ipconfig: " << name << " got no address within the renew wait\n";
            return kExitFailed;
        }
        out << (renew ? "renewed " : "released ") << name << "\n";
        return kExitOk;
    }
    // The report uses the adapters already read above.
    if (report) {
        return WriteReport(engine, command.Value("report"), err);
    }
    if (json) {
        out << IpConfigText::Json(engine.Adapters());
    } else {
        out << IpConfigText::Lines(engine.Adapters());
    }
    return kExitOk;
}
