#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "Error.h"

// The workgroup of each server the user met, kept in "Server.txt" in the program folder
// and shown in the share list's Group column. Servers are named by their key,
// "\\SERVER" in upper case. Belongs to the user-interface thread.
class ServerGroupCache {
  public:
    static constexpr char kFileName[] = "Server.txt";

    // The cache of the file at `path`; empty = "Server.txt" in the program folder.
    explicit ServerGroupCache(QString path = QString());

    // The program's cache.
    static ServerGroupCache& Instance();

    // The key of a remote name's server: "\\" and the text from its third character up to
    // the next backslash, in upper case ("\\srv\docs" -> "\\SRV").
    static QString ServerKey(const QString& remoteName);

    // The workgroup of `key`; empty when it is not known.
    QString Group(const QString& key) const;
    // False, changing nothing, when the key is empty or either text holds "|" or a line
    // break: "Server.txt" could not carry it.
    bool Set(const QString& key, const QString& group);

    const std::map<QString, QString>& Groups() const { return groups_; }
    // Forgets every server; the file stays as it is until the next Save.
    void Clear() { groups_.clear(); }

    // Adds the file's servers whose keys are not known yet; what the cache holds stays.
    // False, changing nothing, when the file is missing or cannot be read.
    bool Load();
    // The (key, workgroup) pairs of a "Server.txt" file's bytes in file order, repeated
    // keys included; lines without two fields each ended by "|" are left out.
    static std::vector<std::pair<QString, QString>> Parse(const QByteArray& bytes);
    // Rewrites the file with every server, atomically; the system's error when it could
    // not be stored (the old file then stays as it was).
    Error Save() const;
    // Forgets the server of `key`; false when it was not known.
    bool Remove(const QString& key) { return groups_.erase(key) > 0; }

    QString Path() const;

  private:
    QString path_;
    std::map<QString, QString> groups_;
};
