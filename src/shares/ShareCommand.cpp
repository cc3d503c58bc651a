/*
 * Implements the `share` command. The list, add, connect, disconnect, remove and folder forms work
 * on the share list and its server cache, while browse, scan and watch are handed off whole to
 * their own commands. RunShareCommand declares every option once, parses, picks the form from
 * kForms by its first word, checks the word count and that only that form's options are set, then
 * calls the form with an Invocation. Forms that change the list load it with the redirector's
 * statuses, act through ShareList and end in Finish, which reports the result and saves. The
 * password reader is passed in, so a caller can supply the line instead of standard input.
 */
#include "ShareCommand.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "Platform.h"
#include "ServerGroupCache.h"
#include "ShareBrowseCommand.h"
#include "ShareList.h"
#include "ShareScanCommand.h"
#include "ShareText.h"
#include "ShareWatchCommand.h"
#include "TerminalText.h"

namespace {

const char kAbout[] =
    "Works on the share list of the Share Folder page (map.txt and Server.txt in the\n"
    "program folder) through the share redirector corvinet-redir, which holds the\n"
    "connections for the session and shows connected folder shares in the NETWORK folder.\n"
    "list prints the shares with their status; add puts a share in the list (UNC as\n"
    "\\\\server\\share or //server/share); connect and disconnect make and end its\n"
    "connection; remove ends it, forced, and takes the share out of the list. folder prints\n"
    "the NETWORK folder's path, or switches it on or off.\n"
    "connect uses the session's own credentials unless --user is given; its password is\n"
    "read from the first line of standard input with --password-stdin, never from the\n"
    "command line. disconnect refuses while files are open on the share unless --force.\n"
    "Three more forms have their own help (corvinet share FORM --help): browse lists the\n"
    "known servers, a server's shares or a workgroup's servers; scan asks a range of\n"
    "addresses for NetBIOS file servers and keeps them in Server.txt; watch keeps the\n"
    "list's connections following their servers, as automatic mode does.";

const char kExitStatus[] =
    "exit status: 0 done, 1 the share redirector refused, the name is not in the list or\n"
    "the list could not be saved, 2 usage error.";

using PasswordReader = std::function<std::optional<QString>()>;

// What every form of the command is given.
struct Invocation {
    // References only: the Invocation is built in the call at the end of RunShareCommand, and
    // every object it refers to outlives that call.
    const CommandOptions& command;
    QStringList words;  // the form's arguments
    QTextStream& out;
    QTextStream& err;
    // Called only by Connect and only with --password-stdin, so the other forms never read
    // standard input.
    const PasswordReader& readPassword;
};

// Prefixes the command's name and returns the failure code, so a form can report and exit in one
// statement.
int Fail(QTextStream& err, const QString& text) {
    err << "corvinet share: " << text << "\n";
    return kExitFailed;
}

// The list and servers as the window has them at start. False, said on `err`, when the
// redirector could not tell its connections: the stored statuses then stand.
bool Load(ShareList& list, ServerGroupCache& cache, QTextStream& err) {
    if (const Error error = list.LoadShares(cache)) {
        Fail(err, error.Text());
        return false;
    }
    return true;
}

// The list and servers as Load gives them, and the entry that the form's first word names.
struct Named {
    ShareList list;
    ServerGroupCache cache;
    std::optional<size_t> index;  // none, said on the error stream, when it is not in the list
};

// Load's result is ignored here: a redirector error is already on the error stream, and the form
// goes on with the stored statuses. The entry is looked up by the form's first word.
void LoadNamed(const Invocation& r, Named& named) {
    Load(named.list, named.cache, r.err);
    const QString& local = r.words[0];
    named.index = named.list.FindByLocal(local);
    if (!named.index) {
        Fail(r.err, "'" + TerminalText::Printable(local) + "' is not in the share list");
    }
}

// A disconnect of a share that is not connected leaves it where the user wanted it.
Error UnlessNotConnected(const Error& error) {
    return error.Is(ShareService::kErrorNotConnected) ? Error() : error;
}

// Saves the list after a change and says how it went: entry `index`'s line, or the
// redirector's error.
int Finish(ShareList& list, const ServerGroupCache& cache, std::optional<size_t> index, const Error& error,
           const Invocation& r) {
    // The list is saved even after a failed action, once the error is shown; a save failure adds
    // its own message. On success the entry's line is printed before saving, so that line stays on
    // standard output even if the save then fails and the exit code is the failure code.
    if (error) {
        Fail(r.err, error.Text());
    } else if (index) {
        r.out << ShareText::EntryLine(list.Entries()[*index], cache) << "\n";
    }
    if (const Error saved = list.SaveShares(cache)) {
        return Fail(r.err, "the share list could not be saved: " + saved.Text());
    }
    return error ? kExitFailed : kExitOk;
}

int List(const Invocation& r) {
    ShareList list;
    ServerGroupCache cache;
    // The list is printed even when Load failed, with the stored statuses; only the exit code
    // shows that the redirector could not be asked.
    const bool live = Load(list, cache, r.err);
    if (r.command.IsSet("json")) {
        r.out << ShareText::ListJson(list.Entries(), cache);
    } else {
        r.out << ShareText::ListLines(list.Entries(), cache);
    }
    return live ? kExitOk : kExitFailed;
}

int Add(const Invocation& r) {
    // Backslashes are awkward to type in a shell; SMB share paths never hold a slash.
    const QString remote = QString(r.words[1]).replace(u'/', u'\\');
    // Emptiness is checked after the slash replacement and before any entry exists, so an empty
    // name is a usage error rather than a stored field.
    if (r.words[0].isEmpty() || remote.isEmpty()) {
        return r.command.UsageError(r.err, "LOCAL and UNC cannot be empty");
    }
    ShareEntry entry;
    // The setters refuse names that hold "|" or a line break, and they cut longer names to 128
    // (local) and 256 (remote) UTF-16 units.
    if (!entry.SetLocalName(r.words[0]) || !entry.SetRemoteName(remote)) {
        return r.command.UsageError(r.err, ShareText::kUnstorableName);
    }
    entry.SetKind(r.command.IsSet("printer") ? ShareEntry::Kind::Printer : ShareEntry::Kind::Folder);
    ShareList list;
    ServerGroupCache cache;
    Load(list, cache, r.err);
    // The duplicate test uses the stored name, after the cut to kLocalWidth. Two 130-unit local
    // names that share their first 128 units therefore count as the same entry.
    if (list.FindByLocal(entry.LocalName())) {
        return Fail(r.err, "'" + TerminalText::Printable(entry.LocalName()) + "' is already in the share list");
    }
    list.Append(entry);
    // The appended entry is the last one, so its index is size() - 1, and Finish prints its line.
    return Finish(list, cache, list.Entries().size() - 1, Error(), r);
}

int Connect(const Invocation& r) {
    // Empty when --user is absent, which connect takes to mean the session's own credentials.
    const QString user = r.command.Value("user");
    // This is checked before anything is loaded, so a misused option reads no files.
    if (r.command.IsSet("password-stdin") && !r.command.IsSet("user")) {
        return r.command.UsageError(r.err, "--password-stdin goes with --user");
    }
    Named named;
    LoadNamed(r, named);
    if (!named.index) {
        return kExitFailed;
    }
    auto& [list, cache, index] = named;
    QString password;
    // The password is read only after the name has been found, so an unknown LOCAL never causes a
    // prompt.
    if (r.command.IsSet("password-stdin")) {
        const std::optional<QString> line = r.readPassword();
        if (!line) {
            return r.command.UsageError(r.err, "--password-stdin found no line on standard input");
        }
        password = *line;
    }
    // The entry's stored kind is passed, so a share that was added with --printer connects as a
    // printer.
    const Error error = list.Connect(*index, user, password, list.Entries()[*index].GetKind());
    return Finish(list, cache, index, error, r);
}

int Disconnect(const Invocation& r) {
    Named named;
    LoadNamed(r, named);
    if (!named.index) {
        return kExitFailed;
    }
    auto& [list, cache, index] = named;
    const Error error = UnlessNotConnected(list.Disconnect(*index, r.command.IsSet("force")));
    return Finish(list, cache, index, error, r);
}

int Remove(const Invocation& r) {
    Named named;
    LoadNamed(r, named);
    if (!named.index) {
        return kExitFailed;
    }
    auto& [list, cache, index] = named;
    // The share leaves the list whatever the redirector answers, as on the page; a
    // connection it could not end is still reported.
    const Error error = UnlessNotConnected(list.Disconnect(*index, true));
    list.Remove(*index);
    // No index is given, because entry `index` is gone after Remove; Finish prints no line.
    return Finish(list, cache, std::nullopt, error, r);
}

int Folder(const Invocation& r) {
    // This form does not load the share list; it talks only to the share service.
    ShareService& shares = Platform::Shares();
    if (r.words.isEmpty()) {
        r.out << TerminalText::Printable(shares.NetworkFolder()) << "\n";
        return kExitOk;
    }
    // Only the exact words "on" and "off" are accepted.
    if (r.words[0] != "on" && r.words[0] != "off") {
        return r.command.UsageError(r.err, "folder takes on or off, not '" + r.words[0] + "'");
    }
    if (const Error error = shares.SetNetworkFolderEnabled(r.words[0] == "on")) {
        return Fail(r.err, error.Text());
    }
    return kExitOk;
}

// One row per form that works on the list. minWords and maxWords count the words after the form's
// name: for example, add needs exactly 2 (LOCAL and UNC), and folder takes 0 or 1.
struct Form {
    const char* name;
    const char* synopsis;
    qsizetype minWords;
    qsizetype maxWords;
    std::array<const char*, 2> options;  // the options it takes besides --help
    int (*run)(const Invocation&);
};

// A form is matched when its name equals the first word exactly. The option names in each row must
// be ones that RunShareCommand adds, and any unused option slots are null.
const Form kForms[] = {
    {"list", "corvinet share list [--json]", 0, 0, {"json"}, List},
    {"add", "corvinet share add LOCAL UNC [--printer]", 2, 2, {"printer"}, Add},
    {"connect",
     "corvinet share connect LOCAL [--user NAME] [--password-stdin]",
     1,
     1,
     {"user", "password-stdin"},
     Connect},
    {"disconnect", "corvinet share disconnect LOCAL [--force]", 1, 1, {"force"}, Disconnect},
    {"remove", "corvinet share remove LOCAL", 1, 1, {}, Remove},
    {"folder", "corvinet share folder [on|off]", 0, 1, {}, Folder},
};

// Each option that RunShareCommand adds needs to be listed here, because only these names are
// tested against the chosen form's options.
const char* const kOptions[] = {"json", "printer", "user", "password-stdin", "force"};

// One line of standard input. On a terminal the typed password must not show: echo is
// off while it is read.
std::optional<QString> ReadStandardInputLine() {
    termios saved{};
    // Echo is switched off only when standard input is a terminal whose settings could be read.
    // Piped input is therefore read with no prompt and no change to any settings.
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        std::fputs("Password: ", stderr);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    // The saved settings are restored whether or not a line came. The newline stands in for the
    // Enter key that echo did not show.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    // getline fails only when no characters came before the end of input, so a last line without a
    // line feed still counts.
    if (!read) {
        return std::nullopt;
    }
    // A carriage return left by CRLF input is dropped, so it does not become part of the password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QString::fromStdString(line);
}

}  // namespace

int RunShareCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    return RunShareCommand(args, out, err, ReadStandardInputLine);
}

int RunShareCommand(const QStringList& args, QTextStream& out, QTextStream& err, const PasswordReader& readPassword) {
    // browse, scan and watch get the arguments whole, their first word included, before this
    // command's options are parsed, so their own options and help apply.
    if (args.value(0) == "browse") {
        return RunShareBrowseCommand(args, out, err);
    }
    if (args.value(0) == "scan") {
        return RunShareScanCommand(args, out, err);
    }
    if (args.value(0) == "watch") {
        return RunShareWatchCommand(args, out, err);
    }
    // The usage text lists the table's synopses and then, by hand, the three forms that are handed
    // off.
    QStringList usage;
    for (const Form& form : kForms) {
        usage.append(form.synopsis);
    }
    // The forms with options of their own.
    usage << "corvinet share browse [PATH] [--json] | --window"
          << "corvinet share scan FIRST LAST [-w SECONDS] [--json]"
          << "corvinet share watch";
    // Every form's options are declared together, so Parse accepts any of them. Which form may use
    // which option is checked once the form is known.
    CommandOptions command("share", usage, kAbout, kExitStatus);
    command.Add({"json", "list: print the list as a JSON array"});
    command.Add({"printer", "add: the share is a printer"});
    command.Add({"user", "connect: connect as NAME", "NAME"});
    command.Add({"password-stdin", "connect: read NAME's password from the first line of standard input"});
    command.Add({"force", "disconnect: also while files are open on the share"});
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    const QStringList words = command.Positional();
    if (words.isEmpty()) {
        return command.UsageError(
            err, "say what to do: list, add, connect, disconnect, remove, folder, browse, scan or watch");
    }
    const Form* form = nullptr;
    // Each form name in kForms appears once, so at most one row matches, even without a break.
    for (const Form& f : kForms) {
        if (words[0] == QLatin1String(f.name)) {
            form = &f;
        }
    }
    if (!form) {
        return command.UsageError(err, "unknown '" + words[0] + "'");
    }
    // count leaves out the form's name. "add x //srv/docs" gives 2, within add's 2..2, while "add
    // x" gives 1 and is a usage error.
    const qsizetype count = words.size() - 1;
    if (count < form->minWords || count > form->maxWords) {
        return command.UsageError(err, QString("wrong arguments for '%1'").arg(form->name));
    }
    for (const char* option : kOptions) {
        const bool taken = std::any_of(form->options.begin(), form->options.end(),
                                       [&](const char* o) { return o && std::strcmp(o, option) == 0; });
        if (command.IsSet(option) && !taken) {
            return command.UsageError(err, QString("--%1 does not go with '%2'").arg(option, form->name));
        }
    }
    // words.mid(1) drops the form's name, so within a form, words[0] is its first argument.
    return form->run({command, words.mid(1), out, err, readPassword});
}
