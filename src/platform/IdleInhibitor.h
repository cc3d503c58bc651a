#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QTimer>

class QDBusPendingCallWatcher;

// logind's "idle" inhibitor lock, held while the program is busy with long work, so the
// desktop neither blanks nor suspends meanwhile. Hold() takes the lock (or keeps it) for
// the hold period; Release() lets go at once. Lives on the user-interface thread; the
// lock request never blocks it, so logind's answer comes after Hold() has returned.
class IdleInhibitor : public QObject {
  public:
    // How long a lock lasts after the last Hold(): the callers hold it again on every
    // tick of their work, and the shortest idle time-out of a desktop is a minute.
    static constexpr int kHoldMs = 60'000;

    // The bus logind is on: the system bus, or the bus at `busAddress` when given.
    explicit IdleInhibitor(QString busAddress = {});
    ~IdleInhibitor() override;

    // True while the lock is held or asked for. False when it cannot be had: there is
    // no bus, or logind's answer to this work was an error (no logind on the bus, no
    // right to inhibit). A refusal stands until the work ends (Release, or the hold
    // period without a Hold): the ticks of one piece of work ask the bus only once.
    bool Hold();
    void Release();
    // True while the lock is ours.
    bool Held() const { return lock_.isValid(); }
    // True while a request waits for logind's answer.
    bool Asking() const { return pending_ != nullptr; }

  private:
    void OnReply(QDBusPendingCallWatcher* call);

    QString busAddress_;
    QString connectionName_;
    bool connected_ = false;
    bool wanted_ = false;
    bool refused_ = false;
    QDBusPendingCallWatcher* pending_ = nullptr;
    QDBusUnixFileDescriptor lock_;
    QTimer expiry_;
};
