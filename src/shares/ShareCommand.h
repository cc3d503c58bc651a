#pragma once

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

// `corvinet share list [--json]`, `share add LOCAL UNC [--printer]`,
// `share connect LOCAL [--user NAME] [--password-stdin]`, `share disconnect LOCAL [--force]`,
// `share remove LOCAL`, `share folder [on|off]`: the Share Folder page's list in the same
// files, through the same share redirector. Exit 0 done, 1 the redirector refused, the
// name is not in the list or the list could not be saved, 2 usage error.
int RunShareCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// The same, with the password of --password-stdin given by `readPassword`: one line, or
// nothing when the input has ended.
int RunShareCommand(const QStringList& args, QTextStream& out, QTextStream& err,
                    const std::function<std::optional<QString>()>& readPassword);
