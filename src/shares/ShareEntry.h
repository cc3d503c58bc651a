#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

#include "ShareService.h"

// One network share of the share list: the local name under which the redirector shows
// the connection (a subfolder of the NETWORK folder) and the remote UNC name.
class ShareEntry {
  public:
    enum Status : uint16_t {
        StatusNew = 0,           // created and never connected
        StatusConnected = 1,     // connected, or found connected by the redirector
        StatusDisconnected = 2,  // disconnected, or the redirector no longer holds it
        StatusFailed = 3,        // the last connect failed
        StatusChanged = 4,       // a name of a used entry was edited
        StatusUnreachable = 5,   // disconnected by automatic mode while its server is away
    };
    static constexpr uint16_t kStatusCount = 6;
    using Kind = ShareService::Kind;

    // Longer names are cut to these many UTF-16 units when they enter the entry.
    static constexpr qsizetype kLocalWidth = 128;
    static constexpr qsizetype kRemoteWidth = 256;

    ShareEntry() = default;

    const QString& LocalName() const { return localName_; }
    const QString& RemoteName() const { return remoteName_; }
    Status GetStatus() const { return status_; }
    Kind GetKind() const { return kind_; }

    // False, changing nothing, for a name that holds "|" or a line break: "map.txt" could
    // not carry it. A used entry (status not StatusNew) becomes StatusChanged.
    bool SetLocalName(const QString& name);
    bool SetRemoteName(const QString& name);
    void SetStatus(Status status) { status_ = status; }
    void SetKind(Kind kind) { kind_ = kind; }
    // Automatic mode's failed reconnects of this entry, counted per entry so that one dead
    // server cannot use up the tries of the others. Not stored: a new run starts at 0.
    int ReconnectFailures() const { return reconnectFailures_; }
    void SetReconnectFailures(int count) { reconnectFailures_ = count; }

    // The line of "map.txt": local|remote|status|kind| and a line feed.
    QString ToLine() const;
    // The entry of one line without its line end; nothing unless it holds four fields each
    // ended by "|", names that an entry accepts, a known status and a known kind. Text
    // after the fourth field is ignored.
    static std::optional<ShareEntry> FromLine(QStringView line);

  private:
    bool SetName(QString& name, const QString& text, qsizetype width);

    QString localName_;
    QString remoteName_;
    Status status_ = StatusNew;
    Kind kind_ = Kind::Folder;
    int reconnectFailures_ = 0;
};
