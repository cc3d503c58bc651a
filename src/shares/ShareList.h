#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "ConnectionWatcher.h"
#include "Error.h"
#include "ServerGroupCache.h"
#include "ShareEntry.h"
#include "ShareService.h"

// The user's network shares in their order, kept in "map.txt" in the program folder;
// connections are made and ended through the platform's share redirector
// (Platform::Shares()). Entries are addressed by index. Belongs to the user-interface
// thread; the redirector calls can wait on the network, so a page makes them from its
// runner.
class ShareList {
  public:
    static constexpr char kFileName[] = "map.txt";
    // Beside the file: a copy of a file that had lines the list could not read.
    static constexpr char kDamagedSuffix[] = ".bad";

    // The list of the file at `path`; empty = "map.txt" in the program folder.
    explicit ShareList(QString path = QString());

    // The program's list.
    static ShareList& Instance();

    const std::vector<ShareEntry>& Entries() const { return entries_; }
    ShareEntry& Entry(size_t index) { return entries_[index]; }
    void Append(const ShareEntry& entry) { entries_.push_back(entry); }
    void Remove(size_t index) { entries_.erase(entries_.begin() + qsizetype(index)); }

    // The first entry whose local (remote) name equals `name` whatever the letter case.
    std::optional<size_t> FindByLocal(const QString& name) const;
    std::optional<size_t> FindByRemote(const QString& name) const;

    // Connects entry `index` as `user` with `password` (both empty: the session's own
    // credentials) and takes `kind` as its kind. Success makes it StatusConnected, and so
    // do kErrorAlreadyAssigned and kErrorDeviceRemembered, which are still returned for
    // the caller to report; any other error makes it StatusFailed.
    Error Connect(size_t index, const QString& user, const QString& password, ShareEntry::Kind kind);
    // Ends the connection of entry `index`. Without `force`, open files give
    // kErrorOpenFiles and change nothing: the caller may ask the user and call again
    // with `force`. Success and kErrorNotConnected make it StatusDisconnected; the error
    // is returned either way.
    Error Disconnect(size_t index, bool force);
    // The user name of entry `index`'s connection; empty when it has none or is not held.
    QString GetUser(size_t index) const;

    // What a connect or disconnect made elsewhere (a page's runner) does to entry
    // `index`, by the rules of Connect and Disconnect.
    void ConnectDone(size_t index, ShareEntry::Kind kind, const Error& error);
    void DisconnectDone(size_t index, const Error& error);

    // A local name for a new entry: "Share", else "Share1", "Share2", ... whichever is
    // free first (whatever the letter case).
    QString NewLocalName() const;
    // `name`, or when another entry than `except` has it, `name` followed by 1, 2, ...
    // whichever is free first.
    QString FreeLocalName(const QString& name, std::optional<size_t> except = std::nullopt) const;
    // The connected entries whose server is `serverKey` (ServerGroupCache::ServerKey).
    std::vector<size_t> ConnectedOn(const QString& serverKey) const;
    // The order of entries `a` and `b` by a column of the list (0 local name, 1 remote
    // name, 2 workgroup, then remote name), whatever the letter case: below, at or above 0.
    int Compare(int column, size_t a, size_t b, const ServerGroupCache& cache) const;

    // At start: adds "Server.txt" to `cache`, loads "map.txt", then adopts the
    // connections the redirector holds (Adopt). The redirector's error when it could not
    // list them; the entries then keep their stored statuses.
    Error LoadShares(ServerGroupCache& cache);
    // At exit: "Server.txt", then "map.txt"; the first error, both saves tried.
    Error SaveShares(const ServerGroupCache& cache);

    // Replaces the entries with those of the file: unreadable lines are skipped and the
    // ones after them kept; the whole file is copied to "map.txt.bad" before the next
    // save replaces it. False, leaving the list empty, when the file cannot be read.
    bool Load();
    struct Parsed {
        std::vector<ShareEntry> entries;
        qsizetype unreadableLines = 0;
    };
    // The entries of a "map.txt" file's bytes, read by the rules of Load.
    static Parsed Parse(const QByteArray& bytes);
    // Lines the last Load could not read.
    qsizetype UnreadableLines() const { return unreadableLines_; }

    // The redirector's live connections against the list: an entry whose local and
    // remote names (whatever their case) it holds becomes StatusConnected, one stored as
    // StatusConnected that it no longer holds becomes StatusDisconnected, and a
    // connection no entry names is appended as StatusConnected with its kind.
    void Adopt(const std::vector<ShareService::Connection>& connections);

    // Writes the list atomically (first the copy of a damaged file, when one is
    // waiting); the system's error when it could not be stored, the old file then
    // staying as it was.
    Error Save();

    QString Path() const;

    // Automatic mode: keeps the list in step with the servers. A share whose server stops
    // answering is disconnected and becomes StatusUnreachable; once it answers again the
    // share is connected again. Steps run on the user-interface thread; the redirector
    // calls they need are handed to the caller, who makes them elsewhere (AutoCall) and
    // brings the outcome back (AutoCallsDone) before the next step.
    struct AutoCall {
        enum class Op { Connect, Disconnect } op = Op::Connect;
        QString local;
        QString remote;
        ShareEntry::Kind kind = ShareEntry::Kind::Folder;
    };
    // Failed automatic reconnects an entry may have before it is left failed.
    static constexpr int kMaxReconnectFailures = 10;
    // Steps that found no work also look at the unreachable shares when their count before
    // the step has one of these bits.
    static constexpr unsigned kUnreachablePasses = 0x11;

    void SetAutoDetect(bool on) { autoDetect_ = on; }
    bool AutoDetect() const { return autoDetect_; }
    ConnectionWatcher& Watcher() { return *watcher_; }
    // One step of automatic mode; true when an entry changed. Adds the calls to make.
    bool AutoDetectStep(std::vector<AutoCall>& calls);
    // Every connected share becomes unreachable; true when an entry changed.
    bool MarkUnreachable(std::vector<AutoCall>& calls);
    // What the calls of a step gave, one result per call in order (fewer when they were
    // given up); true when an entry changed. Entries removed or edited meanwhile are left
    // alone.
    bool AutoCallsDone(const std::vector<AutoCall>& calls, const std::vector<Error>& results);
    // The server part of a UNC name: from its third character up to the next backslash.
    static QString ServerName(const QString& remote);

  private:
    // Applies 1 (answers) or 5 (does not) to the shares of `server` (none: all servers).
    bool ApplyReachability(int value, const std::optional<QString>& server, std::vector<AutoCall>& calls);
    // Requests the test of the first untested server of the entries of `status`, applies
    // what is known of the others; false when that found nothing to do.
    bool LookForWork(ShareEntry::Status status, std::vector<AutoCall>& calls, bool& changed);

    bool autoDetect_ = false;
    unsigned idlePasses_ = 0;
    // Behind a pointer so that a list can still be moved.
    std::unique_ptr<ConnectionWatcher> watcher_ = std::make_unique<ConnectionWatcher>();
    QString path_;
    std::vector<ShareEntry> entries_;
    qsizetype unreadableLines_ = 0;
    // The loaded file's bytes while it had unreadable lines and no save has copied it.
    QByteArray damaged_;
};
