#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "Error.h"

// The "Browse network shares..." action in the user's file managers: a KIO service menu
// for Dolphin, a script for Nautilus and an action for Nemo, each in the user's data
// folder and each running `corvinet share browse --window`. Every file carries a mark
// line, so Remove takes away only what Install wrote and never a file of the user's own
// that happens to have the same name. No widgets; user-interface thread or a command.
class FileManagerActions {
  public:
    // The line that marks a key file as ours; the script carries it as a comment.
    static constexpr char kMark[] = "X-Corvinet-Action=browse-network-shares";
    // What the actions are called in the file managers' menus.
    static constexpr char kActionName[] = "Browse network shares...";
    // The window program's option that opens Browse Shares for a file manager.
    static constexpr char kWindowOption[] = "--browse-shares";

    struct File {
        QString path;
        QByteArray content;
        bool executable = false;
    };
    struct Failure {
        QString path;
        Error error;
    };

    // `dataHome` empty: $XDG_DATA_HOME when absolute, else ~/.local/share. `program` empty:
    // CommandProgram().
    explicit FileManagerActions(QString dataHome = QString(), QString program = QString());

    // The files Install writes, with their contents.
    std::vector<File> Files() const;

    // Writes every file that is missing or is ours and differs (Plasma runs a service menu
    // of the user's only while it is executable, so the modes are set too). A file of the
    // same name that is not ours is left alone. The failures, every file tried.
    std::vector<Failure> Install() const;
    // Deletes the files that carry the mark; the failures, every file tried.
    std::vector<Failure> Remove() const;
    std::vector<Failure> Apply(bool on) const { return on ? Install() : Remove(); }

    // Whether the file at `path` is one Install wrote: a regular file (a link is the
    // user's doing) that holds the mark line.
    static bool IsOurs(const QString& path);

    static QString DefaultDataHome();
    // The `corvinet` command beside this program (a build tree or a portable copy) or in
    // the bin/ folder above ../libexec/corvinet; "corvinet" from PATH when neither is there.
    static QString CommandProgram();

    // Replaces this process with the window program asked to open Browse Shares for a
    // file manager (the running window is brought forward instead when there is one).
    // Returns only when it could not: the reason.
    static QString ExecBrowseWindow();

  private:
    QString dataHome_;
    QString program_;
};
