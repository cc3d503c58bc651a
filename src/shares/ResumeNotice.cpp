/*
 * Forwards logind's PrepareForSleep signal from the system bus as Resumed, but only when it
 * carries false, which marks the end of a sleep.
 */
#include "ResumeNotice.h"

#include <QDBusConnection>

ResumeNotice::ResumeNotice(QObject* parent) : QObject(parent) {
    QDBusConnection::systemBus().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                         SLOT(OnPrepareForSleep(bool)));
}

void ResumeNotice::OnPrepareForSleep(bool starting) {
    if (!starting) {
        emit Resumed();
    }
}
