/*
 * Implements the `ports` command. It parses the options and then runs in one of two modes. With
 * --disconnect, the remote address and local port are parsed into a partial row and a single reset
 * is tried. Otherwise a local PortMonitorEngine is refreshed for the chosen protocols, printed as
 * tab-separated text or JSON, and the report is written if asked. With --watch this repeats until
 * the process is stopped or a report cannot be written.
 */
#include "PortMonitorCommand.h"

#include <arpa/inet.h>

#include <QJsonDocument>
#include <QThread>
#include <cstring>
#include <optional>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "PortMonitorEngine.h"
#include "PortMonitorSettings.h"
#include "PortMonitorText.h"
#include "SaveFile.h"

namespace {

const char kAbout[] =
    "Prints the TCP and UDP endpoints of this machine (IPv4, then IPv6 as TCPv6 and\n"
    "UDPv6) as the Port Monitor page lists them: a line of column headers, then one\n"
    "line per endpoint, the columns separated by tabs. --tcp or --udp keeps one protocol;\n"
    "--json prints the rows as a JSON array; --watch prints the list again every\n"
    "SECONDS until interrupted; --report writes the page's HTML report to FILE.\n"
    "--disconnect resets the established TCP connection from REMOTE_ADDR to LOCAL_PORT\n"
    "(without CAP_NET_ADMIN, only a connection of your own, through corvinet-helper).";

const char kExitStatus[] =
    "exit status: 0 success, 1 the connection could not be reset or the report not\n"
    "written, 2 usage error.";

void PrintList(const PortMonitorEngine& engine, bool json, QTextStream& out) {
    if (json) {
        out << QJsonDocument(PortMonitorText::Json(engine.Rows())).toJson();
        return;
    }
    QStringList headers(std::begin(PortMonitorText::kHeaders), std::end(PortMonitorText::kHeaders));
    // The first header carries the row count, the same way the page's list header does.
    headers[0] = PortMonitorText::ProtocolHeader(engine.Rows().size());
    out << headers.join('\t') << "\n";
    for (const SocketTable::Row& row : engine.Rows()) {
        out << PortMonitorText::TabLine(row) << "\n";
    }
}

// The connection a --disconnect names: a dotted IPv4 or an IPv6 address, a port.
std::optional<SocketTable::Row> Endpoint(const QString& address, const QString& port) {
    // Only the family, remoteAddress and localPort are filled in. That is enough for
    // Match::LocalPortRemoteAddress, which ignores every other field.
    SocketTable::Row row;
    const QByteArray text = address.toLatin1();
    if (inet_pton(AF_INET, text.constData(), row.remoteAddress.data()) == 1) {
        row.family = SocketTable::Family::Ipv4;
    } else if (inet_pton(AF_INET6, text.constData(), row.remoteAddress.data()) == 1) {
        row.family = SocketTable::Family::Ipv6;
    } else {
        return std::nullopt;
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // toUInt rejects signs and non-digits. "65536" parses but is out of range, so both are
    // rejected.
    if (!ok || number > 65535) {
        return std::nullopt;
    }
    row.localPort = uint16_t(number);
    return row;
}

int Disconnect(const CommandOptions& command, QTextStream& out, QTextStream& err) {
    const QStringList endpoint = command.Positional();
    // Exactly two positionals are required. One or three, for example, give exit status 2.
    if (endpoint.size() != 2) {
        return command.UsageError(err, "--disconnect needs REMOTE_ADDR and LOCAL_PORT");
    }
    const std::optional<SocketTable::Row> row = Endpoint(endpoint[0], endpoint[1]);
    if (!row) {
        return command.UsageError(err, "'" + endpoint.join(' ') + "' is not an address and a port");
    }
    const PortMonitorEngine::Disconnection done =
        PortMonitorEngine::Disconnect(*row, PortMonitorEngine::Match::LocalPortRemoteAddress);
    switch (done.result) {
        case PortMonitorEngine::DisconnectResult::Done:
            out << "Disconnected.\n";
            return kExitOk;
        case PortMonitorEngine::DisconnectResult::NotConnected:
            err << "corvinet ports: " << PortMonitorText::kNotConnected << "\n";
            return kExitFailed;
        case PortMonitorEngine::DisconnectResult::Refused:
            // A refusal falls through to the line below, which adds the reason taken from the
            // system error.
            break;
    }
    // One line, so a script reads the failure and its reason together.
    err << "corvinet ports: " << PortMonitorText::kCloseFailed << " " << PortMonitorText::RefusalReason(done.error)
        << "\n";
    return kExitFailed;
}

bool WriteReport(const QString& path, const PortMonitorEngine& engine, QTextStream& err) {
    QString text;
    PortMonitorText::AppendReport(text, engine.Rows());
    // The HTML is saved as UTF-8. On failure the path and the error text are printed, and the
    // caller exits with kExitFailed.
    if (const Error error = SaveFile(path, text.toUtf8())) {
        err << "corvinet ports: " << path << ": " << error.Text() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int RunPortMonitorCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("ports",
                           {"corvinet ports [--tcp] [--udp] [--json] [--watch SECONDS] [--report FILE]",
                            "corvinet ports --disconnect REMOTE_ADDR LOCAL_PORT"},
                           kAbout, kExitStatus);
    command.Add({"tcp", "list the TCP endpoints"});
    command.Add({"udp", "list the UDP endpoints"});
    command.Add({"json", "print the list as a JSON array"});
    command.Add({"watch", "print the list again every SECONDS", "SECONDS"});
    command.Add({"report", "write the HTML report to FILE", "FILE"});
    command.Add({"disconnect", "reset the connection from REMOTE_ADDR to LOCAL_PORT"});
    // When Parse yields an exit code, for help or a bad option, the run ends with it.
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    // This is checked before the positional test below, because --disconnect takes its two values
    // as positionals.
    if (command.IsSet("disconnect")) {
        return Disconnect(command, out, err);
    }
    if (!command.Positional().isEmpty()) {
        return command.UsageError(err, "unexpected '" + command.Positional()[0] + "'");
    }
    std::optional<qint64> watch;
    if (command.IsSet("watch")) {
        // Number gives nothing when the value is missing or outside 1..2147483, and that becomes a
        // usage error.
        watch = command.Number("watch", PortMonitorSettings::kMinSeconds, PortMonitorSettings::kMaxSeconds);
        if (!watch) {
            return command.UsageError(err, QString("--watch needs a number of seconds (%1 to %2)")
                                               .arg(PortMonitorSettings::kMinSeconds)
                                               .arg(PortMonitorSettings::kMaxSeconds));
        }
    }
    // Neither option: both protocols.
    const bool both = !command.IsSet("tcp") && !command.IsSet("udp");
    PortMonitorEngine engine;
    for (;;) {
        // With only --tcp given, the UDP tables are not read at all; with both or neither, all
        // four tables are read.
        engine.Refresh(both || command.IsSet("tcp"), both || command.IsSet("udp"));
        PrintList(engine, command.IsSet("json"), out);
        out.flush();
        // In watch mode the report file is overwritten on every pass. A failed write ends the loop
        // with status 1.
        if (command.IsSet("report") && !WriteReport(command.Value("report"), engine, err)) {
            return kExitFailed;
        }
        if (!watch) {
            return kExitOk;
        }
        // Blocks the whole process. A blank line then separates one pass from the next.
        QThread::sleep(static_cast<unsigned long>(*watch));
        out << "\n";
    }
}
