#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QTimer>

class QDBusPendingCallWatcher;

// logind's "idle" inhibitor lock, held while the program is busy with long work, so the
// desktop neither blanks nor suspends meanwhile. Hold() takes the lock (or keeps it) for
// the hold period; Release() lets go at once. Without a bus or without logind nothing
// happens. Lives on the user-interface thread; the lock request never blocks it.
class IdleInhibitor : public QObject {
  public:
    // How long a lock lasts after the last Hold(): the callers hold it again on every
    // tick of their work, and the shortest idle time-out of a desktop is a minute.
    static constexpr int kHoldMs = 60'000;

    // The bus logind is on: the system bus, or the bus at `busAddress` when given.
    explicit IdleInhibitor(QString busAddress = {});
    ~IdleInhibitor() override;

    void Hold();
    void Release();
    // True while the lock is ours.
    bool Held() const { return lock_.isValid(); }

  private:
    void OnReply(QDBusPendingCallWatcher* call);

    QString busAddress_;
    QString connectionName_;
    bool connected_ = false;
    bool wanted_ = false;
    QDBusPendingCallWatcher* pending_ = nullptr;
    QDBusUnixFileDescriptor lock_;
    QTimer expiry_;
};
