#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running program per program folder and user. The first instance holds an
// exclusive lock on "Corvinet.lock" in the program folder; the kernel drops the lock when
// the process ends in any way, so a crashed instance never blocks the next start. It
// also listens on a local socket through which a later launch sends the "show tool
// page" message and learns the running instance's process id. The socket lives in the
// user's private runtime folder, where no other user can take its name first.
//
// Wire format, one line each way: the launch sends "<message> <param>\n", or
// "<message> <param> <token>\n" with the activation token its launcher gave it; the
// instance answers "<pid>\n" once it has taken the message. The messages: "show tool
// page" (kMsgShowToolPage, param a page's command id or 0) and "browse shares"
// (kMsgBrowseShares, param 0), a file manager's request for Browse Shares.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    static constexpr uint32_t kMsgBrowseShares = 1358;

    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process now holds the lock; false when another one does (or the
    // lock file cannot be opened, which would make a second instance undetectable).
    bool Acquire();
    // Starts accepting messages; only while the lock is held. Says on stderr why it
    // cannot, since later launches then cannot bring this instance back.
    bool Listen();
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

    // The socket path for a program folder: in the user's runtime folder
    // ($XDG_RUNTIME_DIR, else a private folder of the user's own that Qt makes), one per
    // program folder, short enough for the socket path limit. Empty when there is no
    // such folder.
    static QString ServerName(const QString& folder);

    // A later launch: sends the message, with `activationToken` when it is one, to the
    // instance running for `folder` and returns its process id, or nothing when no
    // instance answered within `timeoutMs` (the first instance may still be starting up,
    // so connecting is retried until then).
    static std::optional<qint64> SendShowToolPage(const QString& folder, uint32_t param,
                                                  const QByteArray& activationToken, int timeoutMs);
    // The same for the "browse shares" message.
    static std::optional<qint64> SendBrowseShares(const QString& folder, const QByteArray& activationToken,
                                                  int timeoutMs);

  signals:
    // The "show tool page" message arrived with its parameter and the launch's
    // activation token (empty when it had none).
    void ShowToolPage(uint32_t param, const QByteArray& activationToken);
    // The "browse shares" message arrived. The launch has its answer as soon as the
    // handlers return, so a handler that opens a dialog is connected queued.
    void BrowseShares(const QByteArray& activationToken);

  private:
    static std::optional<qint64> Send(const QString& folder, uint32_t message, uint32_t param,
                                      const QByteArray& activationToken, int timeoutMs);
    void ReadMessage(QLocalSocket* socket);

    QString folder_;
    int fd_ = -1;
    QLocalServer* server_ = nullptr;
};
