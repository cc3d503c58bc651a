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

bool IdleInhibitor::Hold() {
    wanted_ = true;
    expiry_.start();
    if (Held() || pending_ != nullptr) {
        return true;
    }
    if (refused_) {
        return false;
    }
    if (!connected_) {
        // Connected on first use only: most runs never need the lock. A bus that cannot
        // be reached now is not tried again.
        if (busAddress_.isEmpty()) {
            QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_);
        } else {
            QDBusConnection::connectToBus(busAddress_, connectionName_);
        }
        connected_ = true;
    }
    QDBusConnection bus(connectionName_);
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("Corvinet") << QStringLiteral("A network tool is at work")
         << QStringLiteral("block");
    pending_ = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &IdleInhibitor::OnReply);
    return true;
}

void IdleInhibitor::Release() {
    wanted_ = false;
    refused_ = false;
    expiry_.stop();
    // Closing our descriptor of the lock is what gives it back.
    lock_ = QDBusUnixFileDescriptor();
}

void IdleInhibitor::OnReply(QDBusPendingCallWatcher* call) {
    pending_ = nullptr;
    call->deleteLater();
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // A lock that arrives after the work ended is given back at once (the reply's copy
    // closes with the call); a refusal counts for the work that asked.
    if (!wanted_) {
        return;
    }
    if (reply.isError() || !reply.value().isValid()) {
        refused_ = true;
        return;
    }
    lock_ = reply.value();
}
