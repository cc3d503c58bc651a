/*
 * Runs corvinet's route command. After the options are parsed, the first positional word picks the
 * path. add and change build the same Fields the page would and call the engine's one-step Add or
 * Change on this thread, and remove calls Remove. With no word, the table is refreshed and either
 * printed as tab-separated lines or JSON, or written as a report to FILE. Done turns an outcome's
 * messages into output and an exit code.
 */
#include "RouteEditCommand.h"

#include "CommandOptions.h"
#include "ExitCode.h"
#include "RouteEditEngine.h"
#include "RouteEditText.h"
#include "SaveFile.h"

namespace {

const char kAbout[] =
    "Without an action, prints the IPv4 routes of the main routing table as the Route\n"
    "Edit page lists them, tab-separated under the column headers, sorted by the\n"
    "destination's text; --json prints them as a JSON array; --report FILE writes the\n"
    "route table report to FILE.\n"
    "add creates a route to DEST/MASK through GATEWAY (the interface's own address for a\n"
    "route straight onto its link); change sets the interface index and metric of every\n"
    "route to DEST/MASK through GATEWAY; remove deletes every route to DEST.\n"
    "Without -i and -m, add uses the interface whose subnet holds GATEWAY and metric 1\n"
    "and change keeps both; with either, a missing INDEX is 0 (add: the gateway's\n"
    "interface; change: kept) and a missing METRIC is 1 for add and kept for change.\n"
    "INDEX is decimal or hexadecimal with 0x. The page's messages go to stderr, except\n"
    "\"Entry changed successfully!\", which goes to stdout.";

const char kExitStatus[] =
    "exit status: 0 done, 1 a check or the system refused (the message says why),\n"
    "2 usage error.";

int Done(const RouteEditEngine::Outcome& outcome, QTextStream& out, QTextStream& err) {
    // Any message whose icon is not Information counts as a failure and goes to err with the
    // command's prefix; the rest go to out. A single failure among several makes the exit code
    // kExitFailed, while every message still prints.
    bool failed = false;
    for (const RouteEditEngine::Message& m : outcome.messages) {
        const QString text = m.error ? m.error.Text() : m.text;
        if (m.IsFailure()) {
            failed = true;
            err << "corvinet route: " << text << "\n";
        } else {
            out << text << "\n";
        }
    }
    return failed ? kExitFailed : kExitOk;
}

}  // namespace

int RunRouteEditCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command(
        "route",
        {"corvinet route [--json] [--report FILE]", "corvinet route add DEST MASK GATEWAY [-i INDEX] [-m METRIC]",
         "corvinet route change DEST MASK GATEWAY [-i INDEX] [-m METRIC]", "corvinet route remove DEST"},
        kAbout, kExitStatus);
    command.Add({"json", "print the routes as a JSON array"});
    command.Add({"report", "write the route table report to FILE", "FILE"});
    command.Add({"i", "interface index of the route (add, change)", "INDEX"});
    command.Add({"m", "metric of the route (add, change)", "METRIC"});
    // A value means Parse has finished the run itself, and its code is returned as is.
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    const QStringList words = command.Positional();
    // value(0) gives an empty text when there are no positional words, and the empty text selects
    // the listing below.
    const QString action = words.value(0);
    RouteEditEngine engine;

    if (action == "add" || action == "change") {
        if (words.size() != 4) {
            return command.UsageError(err, action + " takes DEST MASK GATEWAY");
        }
        RouteEditEngine::Fields fields;
        fields.destination = words[1];
        fields.netmask = words[2];
        fields.gateway = words[3];
        // useDefault holds only when neither -i nor -m is given. With either one given, the
        // missing one stays empty, and ReadNumber reads empty text as 0. Example: change with only
        // -m 5 sends index 0, which is kept, and metric 5.
        fields.useDefault = !command.IsSet("i") && !command.IsSet("m");
        fields.interfaceIndex = command.Value("i");
        fields.metric = command.Value("m");
        // An empty metric would read as 0, so add without -m gets 1. Example: add with -i 7 sends
        // index 7 and metric 1.
        if (action == "add" && !command.IsSet("m")) {
            fields.metric = "1";
        }
        return Done(action == "add" ? engine.Add(fields) : engine.Change(fields), out, err);
    }
    // Every form left after add and change rejects -i and -m, and this is checked before remove's
    // word count.
    if (command.IsSet("i") || command.IsSet("m")) {
        return command.UsageError(err, "-i and -m go with add and change");
    }
    if (action == "remove") {
        if (words.size() != 2) {
            return command.UsageError(err, "remove takes DEST");
        }
        return Done(engine.Remove(words[1]), out, err);
    }
    if (!action.isEmpty()) {
        return command.UsageError(err, "unknown action '" + action + "'");
    }

    if (const Error e = engine.Refresh()) {
        err << "corvinet route: cannot read the route table: " << e.Text() << "\n";
        return kExitFailed;
    }
    // --report takes precedence over --json. On success nothing is printed to out.
    if (command.IsSet("report")) {
        if (const Error error = SaveFile(command.Value("report"), RouteEditText::Report(engine.Rows()).toUtf8())) {
            err << "corvinet route: cannot write " << command.Value("report") << ": " << error.Text() << "\n";
            return kExitFailed;
        }
        return kExitOk;
    }
    out << (command.IsSet("json") ? RouteEditText::Json(engine.Rows()) : RouteEditText::Lines(engine.Rows()));
    return kExitOk;
}
