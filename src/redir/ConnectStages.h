#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ShareService.h"
#include "SmbSession.h"

// The decisions of a connect, as pure functions. libsmbclient folds several causes into
// one errno (EACCES is a bad password or a share that refuses the user; ENOENT an unknown
// server or share), so a connect goes in stages and the stage that failed picks the
// documented code:
//   1. the names: the local name (1200), the UNC name (67);
//   2. the server: the list of its shares with the connection's login: a server that is
//      not found or not answering (53), a refused login (1326); on any other failure
//      the connect goes on without the list;
//   3. the share in that list: missing (67), of the other kind (66);
//   4. a folder share's root, opened: missing (67), refused (5).
// Anything that none of these explains is 59.
namespace ConnectStages {

struct RemoteName {
    QString server;
    QString share;
};

// A local name is the name of a folder under the NETWORK folder: one path component of
// at most 255 bytes, no control character, not "." or "..".
bool ValidLocalName(const QString& local);

// "\\server\share" (a trailing backslash allowed); nothing for any other form, or for a
// server part that a URL would read as something else (@ : / ? # %).
std::optional<RemoteName> ParseRemote(const QString& unc);

// smb://server/share with both names percent-encoded; `path` ("/dir/file", bytes as the
// file system gives them) appended percent-encoded, its slashes kept.
std::string ShareUrl(const RemoteName& remote, const std::string& path = {});

// The documented code for libsmbclient's errno at the server stage; nothing when the
// connect should go on without the server's list.
std::optional<uint32_t> ServerStageError(int error);
// The share `share` in the server's list, checked against the kind asked: 0 when fine.
uint32_t ShareListError(const std::vector<SmbSession::Entry>& shares, const QString& share, ShareService::Kind kind);
// The documented code for libsmbclient's errno on opening the share's root.
uint32_t ShareStageError(int error);

}  // namespace ConnectStages
