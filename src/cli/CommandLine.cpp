/*
 * Dispatches `corvinet <command>` by finding the first argument in the kCommands table and calling
 * that row's run function with the remaining arguments and both streams. --help/-h and
 * --version/-V are handled before the lookup. An empty argument list or an unknown command prints
 * the usage to stderr and returns kExitUsage. The usage lists each row with its name padded to a
 * common column.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstring>

#include "ExitCode.h"

#include "IpConfigCommand.h"
#include "PingCommand.h"
#include "PortMonitorCommand.h"
#include "PrintCommand.h"
#include "RouteEditCommand.h"
#include "ScanIpCommand.h"
#include "SettingsCommand.h"
#include "ShareCommand.h"
#include "TraceCommand.h"
#include "WolCommand.h"

namespace {

// run gets the arguments after the command name and returns the process exit code.
struct Command {
    const char* name;
    const char* summary;
    int (*run)(const QStringList& args, QTextStream& out, QTextStream& err);
};

// One row per command; each command's own --help tells its arguments.
constexpr Command kCommands[] = {
    {"settings", "look inside or change a settings file", RunSettingsCommand},
    {"ipconfig", "show the network adapters; release or renew a DHCP lease", RunIpConfigCommand},
    {"ping", "send ICMP echo requests to a host", RunPingCommand},
    {"wol", "list the Wake on LAN computers; wake them with magic packets", RunWolCommand},
    {"route", "list the routing table; add, change or remove a route", RunRouteEditCommand},
    {"ports", "list the TCP and UDP endpoints; reset a TCP connection", RunPortMonitorCommand},
    {"print", "print a text file to a printer share", RunPrintCommand},
    {"share", "list, add, connect and disconnect network shares", RunShareCommand},
    {"trace", "trace the route to a host, with names, whois and locations", RunTraceCommand},
    {"scan", "find the live hosts of an address range", RunScanCommand},
    {"ports-scan", "find the open TCP ports of named hosts", RunPortScanCommand},
};

void PrintUsage(QTextStream& to) {
    to << "usage: corvinet [<command> [<args>...]]\n"
          "       corvinet --help | --version\n"
          "Without a command, corvinet opens its window.\n\ncommands:\n";
    // Width of the longest name: "ports-scan" has 10 letters, so each name is padded to 12 columns
    // before its summary.
    qsizetype width = 0;
    for (const Command& c : kCommands) {
        width = std::max(width, qsizetype(std::strlen(c.name)));
    }
    for (const Command& c : kCommands) {
        to << "  " << QString::fromLatin1(c.name).leftJustified(width + 2) << c.summary << "\n";
    }
    to << "\nRun 'corvinet <command> --help' for a command's arguments.\n";
}

}  // namespace

int RunCommandLine(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h") {
        // With no arguments the usage is an error and goes to stderr; asked for with --help, it
        // goes to stdout with kExitOk.
        PrintUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    if (args[0] == "--version" || args[0] == "-V") {
        out << "corvinet " << CORVINET_VERSION << "\n";
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        // Names match exactly and case-sensitively, so "Ping" falls through to the unknown-command
        // error.
        if (args[0] == QLatin1String(c.name)) {
            return c.run(args.mid(1), out, err);
        }
    }
    err << "corvinet: unknown command '" << args[0] << "'\n";
    PrintUsage(err);
    return kExitUsage;
}
