#include "IdleInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <atomic>

namespace {

QString UniqueConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("corvinet-idle-%1").arg(next++);
}

}  // namespace

IdleInhibitor::IdleInhibitor(QString busAddress)
    : busAddress_(std::move(busAddress)), connectionName_(UniqueConnectionName()) {
    expiry_.setSingleShot(true);
    expiry_.setInterval(kHoldMs);
    connect(&expiry_, &QTimer::timeout, this, &IdleInhibitor::Release);
}

IdleInhibitor::~IdleInhibitor() {
    delete pending_;
    if (connected_) {
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

void IdleInhibitor::Hold() {
    wanted_ = true;
    expiry_.start();
    if (Held() || pending_ != nullptr) {
        return;
    }
    if (!connected_) {
        // Connected on first use only: most runs never need the lock.
        QDBusConnection bus = busAddress_.isEmpty()
                                  ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_)
                                  : QDBusConnection::connectToBus(busAddress_, connectionName_);
        connected_ = true;
        if (!bus.isConnected()) {
            return;
        }
    }
    QDBusConnection bus(connectionName_);
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("Corvinet") << QStringLiteral("A network tool is at work")
         << QStringLiteral("block");
    pending_ = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &IdleInhibitor::OnReply);
}

void IdleInhibitor::Release() {
    wanted_ = false;
    expiry_.stop();
    // Closing our descriptor of the lock is what gives it back.
    lock_ = QDBusUnixFileDescriptor();
}

void IdleInhibitor::OnReply(QDBusPendingCallWatcher* call) {
    pending_ = nullptr;
    call->deleteLater();
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // No logind, no right to inhibit: the work goes on without the lock, quietly. A
    // lock that arrives after the work ended is given back at once.
    if (!reply.isError() && wanted_) {
        lock_ = reply.value();
    }
}
