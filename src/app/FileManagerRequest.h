#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "ShareService.h"

class MainWindow;
class ServerGroupCache;
class ShareList;

// What the window does for a file manager's "Browse network shares..." action (`corvinet
// share browse --window`): it comes forward, opens Browse Shares at "\\" and opens the
// share chosen there. A printer share opens the Print Text dialog (through the share
// list's connection to it, so the job goes out as that connection's user, else as a
// guest); a folder share connected in the share list opens in the file manager through
// the NETWORK folder; any other share opens by its smb:// URL, for the file manager to
// reach itself.
class FileManagerRequest : public QObject {
    Q_OBJECT

  public:
    FileManagerRequest(MainWindow* window, ShareList& list, ServerGroupCache& cache);

    // Brings the window forward (with the launch's activation token when it had one) and
    // opens Browse Shares. While Browse Shares or what follows it is open, a further
    // request only brings the window forward.
    void Run(const QByteArray& activationToken = {});
    bool Busy() const { return busy_; }

    // What a choice in Browse Shares leads to.
    struct Choice {
        enum class Action { None, Print, OpenFolder, OpenUrl };
        Action action = Action::None;
        QString target;      // the printer's UNC name, the folder, or the URL
        QString connection;  // Print: the local name of the list's connection to it; empty: as a guest
        bool operator==(const Choice&) const = default;
    };
    // `path` and `kind` as Browse Shares returned them; `networkFolder` empty while the
    // NETWORK folder is off.
    static Choice Decide(const QString& path, ShareService::Kind kind, const ShareList& list,
                         const QString& networkFolder);
    // The smb:// URL of a UNC name; empty when the name makes none.
    static QString SmbUrl(const QString& unc);

  private:
    void Open(const Choice& choice);

    QPointer<MainWindow> window_;
    ShareList& list_;
    ServerGroupCache& cache_;
    bool busy_ = false;
};
