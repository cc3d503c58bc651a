/*
 * Wraps QCommandLineParser so every corvinet command parses, reports usage errors and prints help
 * in the same layout. The constructor registers -h/--help in the parser. Add registers each
 * further option in the parser and keeps it in options_ for the help listing. Parse runs the
 * parser and settles help or errors, after which the accessors and Number read values.
 */
#include "CommandOptions.h"

#include <algorithm>

#include "ExitCode.h"

namespace {

const QCommandLineOption kHelp({"h", "help"}, "print this help");

QString NamesOf(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names()) {
        names.append((name.size() == 1 ? "-" : "--") + name);
    }
    QString text = names.join(", ");
    if (!option.valueName().isEmpty()) {
        text += ' ' + option.valueName();
    }
    return text;
}

}  // namespace

CommandOptions::CommandOptions(QString command, QStringList usage, QString about, QString exitStatus)
    : command_(std::move(command)),
      usage_(std::move(usage)),
      about_(std::move(about)),
      exitStatus_(std::move(exitStatus)) {
    // kHelp goes only to the parser, not to options_, so Help can append it after every added
    // option.
    parser_.addOption(kHelp);
}

void CommandOptions::Add(const QCommandLineOption& option) {
    parser_.addOption(option);
    options_.push_back(option);
}

std::optional<int> CommandOptions::Parse(const QStringList& args, QTextStream& out, QTextStream& err) {
    // QCommandLineParser takes the first argument for the program's name.
    if (!parser_.parse(QStringList("corvinet " + command_) + args)) {
        return UsageError(err, parser_.errorText());
    }
    if (parser_.isSet(kHelp)) {
        out << Help();
        return kExitOk;
    }
    return std::nullopt;
}

std::optional<qint64> CommandOptions::Number(const QString& name, qint64 low, qint64 high) const {
    bool ok = false;
    // Base 10 only. An absent option reads as an empty string, which fails conversion, as does a
    // value like "0x10" or "5s".
    const qint64 value = parser_.value(name).toLongLong(&ok, 10);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

int CommandOptions::UsageError(QTextStream& err, const QString& what) const {
    err << "corvinet " << command_ << ": " << what << "\n"
        << Usage() << "Run 'corvinet " << command_ << " --help' for more.\n";
    return kExitUsage;
}

QString CommandOptions::Usage() const {
    QString text;
    for (qsizetype i = 0; i < usage_.size(); ++i) {
        text += (i == 0 ? "usage: " : "       ") + usage_[i] + "\n";
    }
    return text;
}

QString CommandOptions::Help() const {
    std::vector<QCommandLineOption> listed = options_;
    listed.push_back(kHelp);
    qsizetype width = 0;
    for (const QCommandLineOption& option : listed) {
        // width is the widest names column, e.g. 13 for "-c, --count N". Each row is two spaces,
        // then the names padded to width + 2, then the description starting at column width + 4,
        // where continuation lines of a multi-line description are indented too.
        width = std::max(width, NamesOf(option).size());
    }
    QString text = Usage() + "\n" + about_ + "\n\n";
    for (const QCommandLineOption& option : listed) {
        const QString indent(width + 4, ' ');
        text +=
            "  " + NamesOf(option).leftJustified(width + 2) + option.description().replace("\n", "\n" + indent) + "\n";
    }
    return text + "\n" + exitStatus_ + "\n";
}
