/*
 * Holds the share entries in memory and keeps them in step with three sources: the "map.txt" file
 * (Load, Parse, Save, with a ".bad" copy of a file that had unreadable lines), the redirector's
 * connections (Connect, Disconnect, Adopt) and, in automatic mode, the ConnectionWatcher's
 * reachability answers. Automatic mode is a loop the caller drives: AutoDetectStep fills a list of
 * AutoCalls through LookForWork and ApplyReachability, the caller makes those calls off the
 * user-interface thread, and AutoCallsDone folds the results back into the entries before the next
 * step.
 */
#include "ShareList.h"

#include <algorithm>

#include "Platform.h"
#include "ProgramFolder.h"
#include "ShareFile.h"

namespace {

// Local names are matched without regard to letter case, so "Z:" and "z:" count as the same entry.
bool SameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A connection belongs to an entry only when both its local and its remote name match; the same
// local name mapped to another path does not count.
bool Holds(const ShareService::Connection& c, const ShareEntry& e) {
    return SameText(c.local, e.LocalName()) && SameText(c.remote, e.RemoteName());
}

}  // namespace

ShareList::ShareList(QString path) : path_(std::move(path)) {}

// Function-local static built on first use with the default empty path, so it reads and writes
// "map.txt" in the program folder.
ShareList& ShareList::Instance() {
    static ShareList list;
    return list;
}

// An empty path is resolved on each call, not in the constructor.
QString ShareList::Path() const {
    return path_.isEmpty() ? ProgramFile(kFileName) : path_;
}

// Linear search where the first match wins, so with duplicate names (Append and Parse do not check
// for them) later entries are never found.
std::optional<size_t> ShareList::FindByLocal(const QString& name) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const ShareEntry& e) { return SameText(e.LocalName(), name); });
    return it != entries_.end() ? std::optional<size_t>(size_t(it - entries_.begin())) : std::nullopt;
}

std::optional<size_t> ShareList::FindByRemote(const QString& name) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const ShareEntry& e) { return SameText(e.RemoteName(), name); });
    return it != entries_.end() ? std::optional<size_t>(size_t(it - entries_.begin())) : std::nullopt;
}

// Blocks for as long as the redirector's connect takes; `index` must still be valid afterwards,
// since ConnectDone writes entries_[index] without a bounds check.
Error ShareList::Connect(size_t index, const QString& user, const QString& password, ShareEntry::Kind kind) {
    const ShareEntry& e = entries_[index];
    const Error error = Platform::Shares().Connect(e.LocalName(), e.RemoteName(), user, password, kind);
    ConnectDone(index, kind, error);
    return error;
}

// Any error other than kErrorNotConnected, kErrorOpenFiles included, leaves the entry's status
// untouched (see DisconnectDone).
Error ShareList::Disconnect(size_t index, bool force) {
    const Error error = Platform::Shares().Disconnect(entries_[index].LocalName(), force);
    DisconnectDone(index, error);
    return error;
}

// The kind is stored even when the connect failed.
void ShareList::ConnectDone(size_t index, ShareEntry::Kind kind, const Error& error) {
    ShareEntry& e = entries_[index];
    e.SetKind(kind);
    // Both errors say the redirector already has the local name in use, so the entry
    // shows as connected; the caller still reports them.
    const bool connected =
        !error || error.Is(ShareService::kErrorAlreadyAssigned) || error.Is(ShareService::kErrorDeviceRemembered);
    e.SetStatus(connected ? ShareEntry::StatusConnected : ShareEntry::StatusFailed);
}

void ShareList::DisconnectDone(size_t index, const Error& error) {
    // kErrorNotConnected means the redirector no longer holds the name, which is the state a
    // disconnect aims for.
    if (!error || error.Is(ShareService::kErrorNotConnected)) {
        entries_[index].SetStatus(ShareEntry::StatusDisconnected);
    }
}

// Example: with "Share" and "share1" in the list, the loop tries "Share", then "Share1" (taken,
// case ignored), and returns "Share2".
QString ShareList::NewLocalName() const {
    QString name = "Share";
    for (int n = 1; FindByLocal(name); ++n) {
        name = QString("Share%1").arg(n);
    }
    return name;
}

QString ShareList::FreeLocalName(const QString& name, std::optional<size_t> except) const {
    const auto taken = [&](const QString& candidate) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            // `i != except` compares against the optional: with no `except` every entry counts,
            // otherwise the entry being renamed may keep its own name.
            if (i != except && SameText(entries_[i].LocalName(), candidate)) {
                return true;
            }
        }
        return false;
    };
    QString candidate = name;
    // The number is appended to the original `name` each time, so "Docs" with "Docs" and "Docs1"
    // taken gives "Docs2", never "Docs12".
    for (int n = 1; taken(candidate); ++n) {
        candidate = name + QString::number(n);
    }
    return candidate;
}

std::vector<size_t> ShareList::ConnectedOn(const QString& serverKey) const {
    std::vector<size_t> found;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].GetStatus() == ShareEntry::StatusConnected &&
            ServerGroupCache::ServerKey(entries_[i].RemoteName()) == serverKey) {
            found.push_back(i);
        }
    }
    return found;
}

int ShareList::Compare(int column, size_t a, size_t b, const ServerGroupCache& cache) const {
    const ShareEntry& x = entries_[a];
    const ShareEntry& y = entries_[b];
    if (column == 0) {
        return x.LocalName().compare(y.LocalName(), Qt::CaseInsensitive);
    }
    if (column == 2) {
        // Entries whose servers are in the same group compare equal here and fall through to the
        // remote-name order below.
        const int groups = cache.Group(ServerGroupCache::ServerKey(x.RemoteName()))
                               .compare(cache.Group(ServerGroupCache::ServerKey(y.RemoteName())), Qt::CaseInsensitive);
        if (groups != 0) {
            return groups;
        }
    }
    // Column 1, ties in column 2 and any other column number all end in this remote-name order.
    return x.RemoteName().compare(y.RemoteName(), Qt::CaseInsensitive);
}

QString ShareList::GetUser(size_t index) const {
    std::vector<ShareService::Connection> connections;
    // Error is true on failure, so a failed listing gives an empty user just as an unheld
    // connection does.
    if (Platform::Shares().List(connections)) {
        return {};
    }
    for (const ShareService::Connection& c : connections) {
        // Only the local name is matched here, unlike Holds, so a connection with this local name
        // but another path still yields its user.
        if (SameText(c.local, entries_[index].LocalName())) {
            return c.user;
        }
    }
    return {};
}

Error ShareList::LoadShares(ServerGroupCache& cache) {
    // The cache is loaded before "map.txt", and Load's result is not checked, so an unreadable
    // "map.txt" leaves an empty list that Adopt then fills from the redirector alone.
    cache.Load();
    Load();
    std::vector<ShareService::Connection> connections;
    if (const Error error = Platform::Shares().List(connections)) {
        return error;
    }
    Adopt(connections);
    return {};
}

Error ShareList::SaveShares(const ServerGroupCache& cache) {
    watcher_->Stop();
    const Error servers = cache.Save();
    const Error shares = Save();
    return servers ? servers : shares;
}

bool ShareList::Load() {
    // State is reset before reading, so a missing or unreadable file leaves an empty list with no
    // damaged copy pending.
    entries_.clear();
    unreadableLines_ = 0;
    damaged_.clear();
    const std::optional<QByteArray> bytes = ShareFile::Read(Path());
    if (!bytes) {
        return false;
    }
    Parsed parsed = Parse(*bytes);
    entries_ = std::move(parsed.entries);
    unreadableLines_ = parsed.unreadableLines;
    // The raw bytes are kept only when lines were lost in parsing, so Save writes a ".bad" copy
    // only for such files.
    if (unreadableLines_ > 0) {
        damaged_ = *bytes;
    }
    return true;
}

ShareList::Parsed ShareList::Parse(const QByteArray& bytes) {
    Parsed parsed;
    for (const std::optional<QString>& line : ShareFile::Lines(bytes)) {
        // A line ShareFile::Lines could not decode (nullopt) and a line ShareEntry::FromLine
        // rejects both count as unreadable; parsing carries on with the next line.
        std::optional<ShareEntry> entry = line ? ShareEntry::FromLine(*line) : std::nullopt;
        if (entry) {
            parsed.entries.push_back(std::move(*entry));
        } else {
            ++parsed.unreadableLines;
        }
    }
    return parsed;
}

void ShareList::Adopt(const std::vector<ShareService::Connection>& connections) {
    // First pass: entries the redirector holds become connected; only entries stored as connected
    // drop to disconnected, so an unheld entry with any other status keeps it.
    for (ShareEntry& e : entries_) {
        const bool held =
            std::any_of(connections.begin(), connections.end(), [&](const auto& c) { return Holds(c, e); });
        if (held) {
            e.SetStatus(ShareEntry::StatusConnected);
        } else if (e.GetStatus() == ShareEntry::StatusConnected) {
            e.SetStatus(ShareEntry::StatusDisconnected);
        }
    }
    // Second pass: connections that no entry matches are appended after all stored entries.
    for (const ShareService::Connection& c : connections) {
        if (std::any_of(entries_.begin(), entries_.end(), [&](const ShareEntry& e) { return Holds(c, e); })) {
            continue;
        }
        // A name that "map.txt" could not carry stays out of the list; the redirector
        // keeps the connection all the same.
        ShareEntry e;
        if (e.SetLocalName(c.local) && e.SetRemoteName(c.remote)) {
            e.SetStatus(ShareEntry::StatusConnected);
            e.SetKind(c.kind);
            entries_.push_back(e);
        }
    }
}

Error ShareList::Save() {
    if (!damaged_.isEmpty()) {
        // The lines the list could not read are about to leave "map.txt"; the file as it
        // was goes first, so a hand-edited or damaged entry can still be mended.
        if (const Error error = ShareFile::Save(Path() + kDamagedSuffix, damaged_)) {
            return error;
        }
        // Cleared only once the copy is stored: if that save fails, "map.txt" is not written
        // either, and the next Save tries the copy again.
        damaged_.clear();
    }
    QString text;
    for (const ShareEntry& e : entries_) {
        text += e.ToLine();
    }
    return ShareFile::Save(Path(), text.toUtf8());
}

QString ShareList::ServerName(const QString& remote) {
    // Example: for \\srv\docs the search for a backslash starts at index 2 and finds it at 5, so
    // mid(2, 3) gives "srv"; \\srv alone has no further backslash and gives "srv" through length
    // -1.
    if (remote.size() < 3) {
        return {};
    }
    const qsizetype end = remote.indexOf('\\', 2);
    return remote.mid(2, end < 0 ? -1 : end - 2);
}

bool ShareList::AutoDetectStep(std::vector<AutoCall>& calls) {
    // The watcher is disabled on every step while the mode is off and enabled on every step while
    // it is on, so SetAutoDetect alone switches it.
    if (!autoDetect_) {
        watcher_->Disable();
        return false;
    }
    watcher_->Enable();
    const ConnectionWatcher::Snapshot now = watcher_->Take();
    bool changed = false;
    if (!now.alive) {
        // The test has hung: the server counts as gone, and the thread is replaced.
        if (now.requestedFor != ShareEntry::StatusUnreachable) {
            changed = ApplyReachability(ShareEntry::StatusUnreachable, now.host, calls);
        }
        watcher_->Restart();
        return changed;
    }
    // A test is still under way, and only one server is tested at a time, so this step waits.
    if (now.state == ConnectionWatcher::kRequested) {
        return false;
    }
    // An answer equal to the status the test was requested for needs nothing; any other answer is
    // applied to every share of the tested host.
    if ((now.state == ConnectionWatcher::kAnswered || now.state == ConnectionWatcher::kNoAnswer) &&
        now.state != now.requestedFor) {
        changed = ApplyReachability(now.state, now.host, calls);
    }
    // Connected shares are looked at on every step; a pending request or an applied answer ends
    // the step here.
    if (LookForWork(ShareEntry::StatusConnected, calls, changed)) {
        return changed;
    }
    // `before` is the count ahead of this step's increment; with kUnreachablePasses at 0x11,
    // counts 1 and 16 pass the test, while a count of 2 gives 0 and skips it.
    const unsigned before = idlePasses_++;
    // After an address change or a resume the unreachable shares are looked at now, not
    // on one of the next idle passes.
    if (((before & kUnreachablePasses) != 0 || now.retest) &&
        LookForWork(ShareEntry::StatusUnreachable, calls, changed)) {
        return changed;
    }
    // Nothing left to test: the next passes test every server again.
    watcher_->ClearReachability();
    return changed;
}

// Returns true at the first entry whose server has no known answer, right after requesting its
// test, so each step asks for at most one server.
bool ShareList::LookForWork(ShareEntry::Status status, std::vector<AutoCall>& calls, bool& changed) {
    bool found = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].GetStatus() != status) {
            continue;
        }
        const QString server = ServerName(entries_[i].RemoteName());
        // Remote names without a server part cannot be tested and are skipped.
        if (server.isEmpty()) {
            continue;
        }
        const std::optional<int> known = watcher_->Reachability(server);
        if (!known) {
            watcher_->Request(server, status);
            return true;
        }
        // A known answer that differs from this status is applied to all shares of that server at
        // once; later entries of the same server then already have the new status or a queued
        // call.
        if (*known != status) {
            changed |= ApplyReachability(*known, server, calls);
            found = true;
        }
    }
    return found;
}

bool ShareList::ApplyReachability(int value, const std::optional<QString>& server, std::vector<AutoCall>& calls) {
    bool changed = false;
    for (ShareEntry& e : entries_) {
        const ShareEntry::Status status = e.GetStatus();
        if ((status != ShareEntry::StatusConnected && status != ShareEntry::StatusUnreachable) || status == value ||
            (server && ServerName(e.RemoteName()) != *server)) {
            continue;
        }
        // A call already queued for the same local name (case ignored) and remote name (exact) is
        // not queued a second time.
        const bool queued = std::any_of(calls.begin(), calls.end(), [&](const AutoCall& c) {
            return SameText(c.local, e.LocalName()) && c.remote == e.RemoteName();
        });
        if (queued) {
            continue;
        }
        if (value == ShareEntry::StatusUnreachable) {
            // Files still open on a server that is gone cannot be saved there anyway.
            calls.push_back({AutoCall::Op::Disconnect, e.LocalName(), e.RemoteName(), e.GetKind()});
            e.SetStatus(ShareEntry::StatusUnreachable);
            changed = true;
        } else {
            // A server that answers again only queues a connect; the entry stays unreachable, and
            // `changed` stays false, until AutoCallsDone sees the result.
            calls.push_back({AutoCall::Op::Connect, e.LocalName(), e.RemoteName(), e.GetKind()});
        }
    }
    return changed;
}

bool ShareList::MarkUnreachable(std::vector<AutoCall>& calls) {
    // With no server given, every connected share is marked and gets a disconnect queued, unless
    // one is queued already.
    return ApplyReachability(ShareEntry::StatusUnreachable, std::nullopt, calls);
}

bool ShareList::AutoCallsDone(const std::vector<AutoCall>& calls, const std::vector<Error>& results) {
    bool changed = false;
    // Calls and results are paired by position; calls beyond the last result (given up by Stop)
    // are ignored.
    for (size_t n = 0; n < calls.size() && n < results.size(); ++n) {
        const AutoCall& call = calls[n];
        if (call.op != AutoCall::Op::Connect) {
            continue;  // the entry became unreachable when the call was asked for
        }
        const std::optional<size_t> index = FindByLocal(call.local);
        // The entry must still carry the call's local and remote names and still be unreachable;
        // otherwise it was removed, edited or handled since the call was queued, and the result is
        // dropped.
        if (!index || entries_[*index].RemoteName() != call.remote ||
            entries_[*index].GetStatus() != ShareEntry::StatusUnreachable) {
            continue;
        }
        ShareEntry& e = entries_[*index];
        const Error& error = results[n];
        ConnectDone(*index, call.kind, error);
        // Example: the tenth failed reconnect finds failures at 9, below kMaxReconnectFailures
        // (10), stores 10 and waits for the next answer; the eleventh finds 10 and leaves the
        // entry as ConnectDone set it.
        if (error) {
            const int failures = e.ReconnectFailures();
            if (failures < kMaxReconnectFailures) {
                e.SetReconnectFailures(failures + 1);
                e.SetStatus(ShareEntry::StatusUnreachable);
                continue;
            }
            // Tried often enough: the entry keeps what the connect gave it and automatic
            // mode no longer handles it.
            e.SetReconnectFailures(0);
        }
        // Reached by a successful reconnect or by a final failure after the counter ran out, the
        // only two cases that count as a change.
        changed = true;
    }
    return changed;
}
