/*
 * Implements `share browse`: it parses the options, then either hands off to the window program or
 * builds the Browse Shares rows for one location and prints them as tab-separated lines or as a
 * JSON array. Without a PATH the rows come from the known-server cache and the share list. With
 * one, the platform's share service enumerates the location first, and its resources become the
 * rows. Both printers take the same topLevel flag, which is derived from whether the resolved path
 * is empty, so the group field appears only for top-level rows.
 */
#include "ShareBrowseCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "BrowseShares.h"
#include "CommandOptions.h"
#include "ExitCode.h"
#include "FileManagerActions.h"
#include "Platform.h"
#include "ServerGroupCache.h"
#include "ShareList.h"
#include "TerminalText.h"

namespace {

const char kBrowseAbout[] =
    "Prints the rows that Browse Shares shows, one line each, the columns separated by\n"
    "tabs. Without PATH: the servers the program knows (Server.txt in the program folder)\n"
    "with their workgroups. With PATH (\\\\server or //server for its shares, a workgroup's\n"
    "name for its servers): what the share redirector finds there, hidden shares left out.\n"
    "The type says what a row is: server, container, folder or printer; \"listed\" marks a\n"
    "share the share list holds, \"unreachable\" a server with a share that was not reached.\n"
    "With --window: Browse Shares opens in the window (the running one comes forward) and\n"
    "the chosen share opens in the file manager, a printer share in Print Text; the file\n"
    "managers' \"Browse network shares...\" action runs this.";

const char kBrowseExitStatus[] =
    "exit status: 0 listed, 1 the share redirector could not list PATH (--window: the window\n"
    "could not be started), 2 usage error.";

// Text form of a row's icon for the tab-separated output. The listed and unreachable states become
// a second word after the type, e.g. Icon::FolderListed gives "folder listed". A value that no
// case names gives an empty string.
QString TypeOf(const BrowseRow& row) {
    using Icon = BrowseRow::Icon;
    switch (row.icon) {
        case Icon::Container:
            return "container";
        case Icon::Folder:
            return "folder";
        case Icon::FolderListed:
            return "folder listed";
        case Icon::Printer:
            return "printer";
        case Icon::PrinterListed:
            return "printer listed";
        case Icon::Server:
            return "server";
        case Icon::ServerUnreachable:
            return "server unreachable";
    }
    return {};
}

// One line per row: the printable name, a tab and the type, and at the top level a tab and the
// printable group. For example, a known server in workgroup HOME prints "srv\tserver\tHOME". Names
// and groups go through TerminalText::Printable before they reach the terminal, as the error
// line's path does.
QString BrowseLines(const std::vector<BrowseRow>& rows, bool topLevel) {
    QString text;
    for (const BrowseRow& row : rows) {
        text += TerminalText::Printable(row.name) + "\t" + TypeOf(row);
        if (topLevel) {
            text += "\t" + TerminalText::Printable(row.group);
        }
        text += "\n";
    }
    return text;
}

// Unlike the text form, the JSON keeps the type and its state apart. Folders and printers get a
// boolean "listed", servers a boolean "unreachable", and containers neither. Names and groups are
// written unchanged, because the JSON encoding escapes them itself.
QByteArray BrowseJson(const std::vector<BrowseRow>& rows, bool topLevel) {
    using Icon = BrowseRow::Icon;
    QJsonArray list;
    for (const BrowseRow& row : rows) {
        QJsonObject object{{"name", row.name}};
        switch (row.icon) {
            case Icon::Container:
                object["type"] = "container";
                break;
            case Icon::Folder:
            case Icon::FolderListed:
                object["type"] = "folder";
                object["listed"] = row.icon == Icon::FolderListed;
                break;
            case Icon::Printer:
            case Icon::PrinterListed:
                object["type"] = "printer";
                object["listed"] = row.icon == Icon::PrinterListed;
                break;
            case Icon::Server:
            case Icon::ServerUnreachable:
                object["type"] = "server";
                object["unreachable"] = row.icon == Icon::ServerUnreachable;
                break;
        }
        if (topLevel) {
            object["group"] = row.group;
        }
        list.append(object);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

}  // namespace

int RunShareBrowseCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("share", {"corvinet share browse [PATH] [--json]", "corvinet share browse --window"},
                           kBrowseAbout, kBrowseExitStatus);
    command.Add({"json", "print the rows as a JSON array"});
    command.Add({"window", "choose in the window's Browse Shares and open the share chosen there"});
    // A value from Parse means the run ends there, with that value as the exit code; otherwise the
    // command goes on.
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    const QStringList words = command.Positional();
    // The positional words still begin with "browse", because the share dispatcher passes the
    // arguments whole. One PATH therefore makes two words, and a third word is a usage error.
    if (words.isEmpty() || words.size() > 2 || words[0] != "browse") {
        return command.UsageError(err, "give at most one PATH");
    }
    if (command.IsSet("window")) {
        if (words.size() > 1 || command.IsSet("json")) {
            return command.UsageError(err, "--window takes neither PATH nor --json");
        }
        // Returns only when the window program could not be started.
        err << "corvinet share: " << FileManagerActions::ExecBrowseWindow() << "\n";
        return kExitFailed;
    }

    // Backslashes are awkward to type in a shell; SMB names never hold a slash.
    const QString path = BrowseShares::Location(QString(words.value(1)).replace(u'/', u'\\'));
    // The cache and the list are loaded before either branch. The top-level rows are built from
    // both, and the network rows use the list to mark the shares it holds.
    ServerGroupCache cache;
    cache.Load();
    ShareList list;
    list.Load();
    std::vector<BrowseRow> rows;
    if (path.isEmpty()) {
        rows = BrowseShares::TopLevelRows(cache, list);
    } else {
        std::vector<ShareService::Resource> resources;
        // An enumeration failure ends the command with the failure code, and nothing is printed on
        // standard output.
        if (const Error error = Platform::Shares().Enumerate(path, resources)) {
            err << "corvinet share: " << TerminalText::Printable(path) << ": " << error.Text() << "\n";
            return kExitFailed;
        }
        rows = BrowseShares::NetworkRows(resources, list);
    }
    if (command.IsSet("json")) {
        out << BrowseJson(rows, path.isEmpty());
    } else {
        out << BrowseLines(rows, path.isEmpty());
    }
    return kExitOk;
}
