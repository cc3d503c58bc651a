#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <optional>
#include <vector>

// The command line of one `corvinet <command>`: its options through QCommandLineParser,
// its help and its usage errors, worded and laid out alike for every command.
class CommandOptions {
  public:
    // `command` is the word after "corvinet"; `usage` holds one synopsis per form, each
    // starting with "corvinet <command>"; `about` the paragraphs the help shows under
    // them; `exitStatus` what the exit codes mean, the help's last paragraph.
    CommandOptions(QString command, QStringList usage, QString about, QString exitStatus);

    // The help lists the options in the order they were added; -h, --help comes last.
    void Add(const QCommandLineOption& option);

    // Parses `args` (without "corvinet <command>"). Nothing when the command goes on;
    // otherwise the exit code, after the help went to `out` (--help, -h) or a usage error
    // to `err`.
    std::optional<int> Parse(const QStringList& args, QTextStream& out, QTextStream& err);

    bool IsSet(const QString& name) const { return parser_.isSet(name); }
    QString Value(const QString& name) const { return parser_.value(name); }
    QStringList Positional() const { return parser_.positionalArguments(); }

    // The decimal value of option `name` when it lies from `low` to `high`.
    std::optional<qint64> Number(const QString& name, qint64 low, qint64 high) const;

    // Prints "corvinet <command>: <what>" and the usage to `err`; returns kExitUsage.
    int UsageError(QTextStream& err, const QString& what) const;

    QString Help() const;

  private:
    QString Usage() const;

    QString command_;
    QStringList usage_;
    QString about_;
    QString exitStatus_;
    QCommandLineParser parser_;
    std::vector<QCommandLineOption> options_;
};
