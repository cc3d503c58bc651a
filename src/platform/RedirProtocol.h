#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "Error.h"
#include "ShareService.h"

// What the program (LinuxShareService) and corvinet-redir say to each other over the
// control socket, and where both find the daemon's files. One request and one answer per
// connection, each a JSON object on one line (JSON escapes every line break, so any text,
// a password too, travels whole):
//
//   {"op":"connect","local":L,"remote":R,"user":U,"password":P,"kind":0|1}
//   {"op":"disconnect","local":L,"force":true|false}
//   {"op":"set-aside","local":L}
//   {"op":"list"}
//   {"op":"enumerate","path":P}
//   {"op":"network-folder","on":true|false}
//   {"op":"print","local":L,"job":BASE64}   at most kMaxPrintJob bytes once decoded
//   {"op":"quit"}                           answered, then the daemon ends as on SIGTERM
//
//   {"domain":0|1|2,"code":N}   0: done, 1: errno N, 2: documented code N
//   with "connections":[{"local","remote","user","kind"}...] for list and
//   "resources":[{"type":0..4,"name","comment"}...] for enumerate.
//
// Both readers refuse what is not exactly that: an unknown operation or key, a missing or
// mistyped value, a text longer than kMaxText or holding a NUL, a line longer than its bound
// (a print request's own, far larger bound; every other request's kMaxRequestLine).
namespace RedirProtocol {

constexpr qsizetype kMaxText = 4096;              // UTF-16 units of one text value
constexpr qsizetype kMaxRequestLine = 64 * 1024;  // bytes, without the line end
constexpr qsizetype kMaxPrintJob = 16 * 1024 * 1024;
// The job in base64 and the rest of the request.
constexpr qsizetype kMaxPrintRequestLine = (kMaxPrintJob + 2) / 3 * 4 + kMaxRequestLine;
constexpr qsizetype kMaxAnswerLine = 8 * 1024 * 1024;
constexpr size_t kMaxEntries = 20000;  // connections or resources in one answer

struct Request {
    enum class Op { Connect, Disconnect, SetAside, List, Enumerate, NetworkFolder, Print, Quit } op = Op::List;
    QString local;
    QString remote;
    QString user;
    QString password;
    QString path;
    QByteArray job;
    ShareService::Kind kind = ShareService::Kind::Folder;
    bool force = false;
    bool on = false;
};

struct Answer {
    Error error;
    std::vector<ShareService::Connection> connections;
    std::vector<ShareService::Resource> resources;
};

// One line, "\n" included.
QByteArray Encode(const Request& request);
QByteArray Encode(const Answer& answer);
// `line` without its "\n"; nothing when it is not one of the forms above.
std::optional<Request> DecodeRequest(const QByteArray& line);
std::optional<Answer> DecodeAnswer(const QByteArray& line);

// The socket side, the same on both ends: 0 or an errno value. A line is read up to its
// "\n" (not included) and refused (EMSGSIZE) past `bound` bytes; both calls give up with
// ETIMEDOUT at `deadlineMs` (a CLOCK_MONOTONIC time in milliseconds, NowMs()).
int64_t NowMs();
int ReadLine(int fd, qsizetype bound, int64_t deadlineMs, QByteArray& line);
int WriteAll(int fd, const QByteArray& bytes, int64_t deadlineMs);

// Overwrites the bytes of a text that held a secret before its memory is given back, when
// no other text shares them; then empties it.
void Wipe(QByteArray& bytes);
void Wipe(QString& text);

// $XDG_RUNTIME_DIR/corvinet (/run/user/UID/corvinet without it): the daemon's folder,
// 0700, removed with the runtime folder when the user's last session ends.
QString RuntimeFolder();
QString ControlSocketPath();  // RuntimeFolder()/control
QString LockFilePath();       // RuntimeFolder()/lock, held by the running daemon
QString NetworkFolderPath();  // RuntimeFolder()/NETWORK
// $XDG_CONFIG_HOME/corvinet/network-folder (~/.config without it): "1" when the NETWORK
// folder is on; missing or anything else is off. It outlives the session, so the daemon
// that the user unit starts at login mounts the folder again.
QString NetworkFolderSwitchPath();
bool NetworkFolderSwitchOn();

// $XDG_CONFIG_HOME/corvinet/smb.conf (~/.config without it): the redirector's client
// settings, a Samba client configuration of its own that the program writes and the daemon
// reads when it starts; missing, every setting has its default.
QString ClientSettingsPath();
// Where the daemon puts the copy it hands libsmbclient: RuntimeFolder()/smb.conf, made
// from the four settings alone, so nothing else in the user's file reaches the library.
QString LoadedClientSettingsPath();

// The values go into a configuration file, so each must stay one value of its own key: a
// client name is empty or at most 15 letters, digits, "-" and "_", the first a letter or
// digit; a domain or controller is empty or at most 255 characters with no control
// character or line break, no space at either end, not starting with "[", "]", "=", ";"
// or "#" (a section, an empty key or a comment to the reader) and not ending in "\" (which
// would join the next line to it). Anything else is EINVAL.
Error CheckClientSettings(const ShareService::ClientSettings& settings);
// The file: [global] with "netbios name", "workgroup" (the domain), "password server" (the
// controller) for the values that are set, and "client plaintext auth = yes|no".
QByteArray FormatClientSettings(const ShareService::ClientSettings& settings);
// Reads only those four keys of [global]; a key given twice counts the last time, as in
// Samba. Everything else, and a value that CheckClientSettings would refuse, is ignored.
ShareService::ClientSettings ParseClientSettings(const QByteArray& text);
constexpr qsizetype kMaxClientSettingsFile = 64 * 1024;  // read from the file; the rest is ignored
// The file at `path`: missing is the defaults; unreadable is the system's error.
Error ReadClientSettings(const QString& path, ShareService::ClientSettings& settings);
// Checked, then written whole or not at all (a new file renamed over the old one).
Error WriteClientSettings(const QString& path, const ShareService::ClientSettings& settings);

}  // namespace RedirProtocol
